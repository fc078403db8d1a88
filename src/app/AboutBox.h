#pragma once

class QWidget;

namespace joken {

// Shows the About box modally; returns when it has been closed.
void ShowAboutBox(QWidget* mainWindow);

} // namespace joken
