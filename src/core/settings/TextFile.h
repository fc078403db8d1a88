#pragma once

#include <QString>

namespace joken {

// The whole file, each line followed by CR LF (a line ends at CR or CR LF;
// a lone LF does not end one). Empty path or missing file: the empty text.
// A file that is there but cannot be read throws joken::Error (File, with
// the path as its place).
QString readTextFile(const QString& path);

} // namespace joken
