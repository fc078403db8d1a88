#pragma once

#include <QIcon>
#include <QString>

namespace joken {

// The toolbar's 16 x 16 images by key: "PRINT" a printer, "CLOSE" an exit
// door. Any other key gives an empty icon. The files are
// data/images/toolbar-*.png, compiled into the program.
QIcon toolbarImage(const QString& key);

// The window icon: a report sheet, 16, 32 and 48 pixels square
// (data/images/window-*.png).
QIcon windowIconImage();

} // namespace joken
