#pragma once

#include <QString>

namespace joken {

// The whole file, each line followed by CR LF (a line ends at CR or CR LF;
// a lone LF does not end one). Empty path or missing file: the empty text,
// no message. A failed open or read: the "エラー" box, the empty text.
QString ReadTextFile(const QString& path);

} // namespace joken
