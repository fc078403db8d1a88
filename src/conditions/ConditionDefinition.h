#pragma once

// Placeholder: the MAIN.INI definition reader lands with the builder.
namespace joken {
}
