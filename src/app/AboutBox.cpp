#include "app/AboutBox.h"

#include "app/AboutDialog.h"

#include <QWidget>

namespace joken {

// The main window is the dialog's parent: the box stays above it, blocks it
// while open and is left out of the task bar. A new dialog for every showing
// reads the caption and version afresh. The caption comes from the caller,
// not from windowTitle(): that holds the title escaped for the title bar.
void showAboutBox(QWidget* mainWindow, const QString& mainCaption)
{
    AboutDialog dialog(mainCaption, mainWindow);
    dialog.exec();
}

} // namespace joken
