#pragma once

#include <QIcon>
#include <QString>

namespace joken {

// The toolbar's 16 x 16 images by key: "PRINT" a printer, "CLOSE" an exit
// door. Any other key gives an empty icon.
QIcon toolbarImage(const QString& key);

// The window icon: a report sheet.
QIcon windowIconImage();

} // namespace joken
