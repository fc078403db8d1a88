#pragma once

#include <QString>

namespace joken {

// The directory of the executable as the user started it: the directory part
// of argv[0] made absolute, symbolic links not resolved; when argv[0] has no
// "/" (found through PATH), the directory of the resolved executable.
QString programDirectoryFromArgv0(const QString& argv0);

} // namespace joken
