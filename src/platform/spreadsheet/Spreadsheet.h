#pragma once

// Placeholder: the application / workbook / sheet / range layer lands with
// the workbook writer.
namespace joken::spreadsheet {
}
