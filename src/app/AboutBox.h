#pragma once

class QString;
class QWidget;

namespace joken {

// Shows the About box modally over the main window, with the main window's
// caption (MAIN.INI's CAPTION, as written) as its title; returns when it has
// been closed.
void showAboutBox(QWidget* mainWindow, const QString& mainCaption);

} // namespace joken
