#pragma once

// Placeholder: the condition form (tabs, pages, control arrays) lands with the builder.
namespace joken {
}
