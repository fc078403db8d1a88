#include "app/AboutBox.h"

#include "app/AboutDialog.h"

#include <QWidget>

namespace joken {

// The main window is the dialog's parent: the box stays above it, blocks it
// while open and is left out of the task bar. A new dialog for every showing
// reads the caption and version afresh.
void ShowAboutBox(QWidget* mainWindow)
{
    AboutDialog dialog(mainWindow ? mainWindow->windowTitle() : QString(), mainWindow);
    dialog.exec();
}

} // namespace joken
