#pragma once

#include <QImage>
#include <QString>

namespace joken::ui {

// A picture of the program's own, from data/images/ in the source tree,
// compiled into the program as a Qt resource. `name` is the file's name
// there, e.g. "about.png". Every name the program asks for is built in, so
// the image is never null.
QImage builtInImage(const QString& name);

} // namespace joken::ui
