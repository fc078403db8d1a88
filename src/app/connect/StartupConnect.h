#pragma once

class QWidget;

namespace joken {

class ReportRun;

// Connects the report at start: silently with CONNECT.INI when it is there,
// else (or when that fails, after its error box) through the connect dialog,
// modal over `parent`. The kept password is read and the connection opened
// off the window's thread, so a locked keyring or a slow server never
// freezes the window. True when the report is connected.
bool connectAtStartup(ReportRun& run, QWidget* parent);

} // namespace joken
