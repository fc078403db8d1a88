#pragma once

#include <QString>

namespace joken::test {

// A file under tests/data/ of the source tree.
QString dataPath(const QString& relative);
// The repository's top folder (for demo/ and scripts/).
QString sourcePath(const QString& relative);
// The build folder (for built executables).
QString binaryPath(const QString& relative);

// Runs a program, waits, returns its exit code; stdout/stderr into the outs.
int runProgram(const QString& program, const QStringList& arguments, QString* out = nullptr,
               QString* err = nullptr, int timeoutMs = 120000);

} // namespace joken::test
