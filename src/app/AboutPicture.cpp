/*
 * Loads the built-in about.png and converts it to RGB888, without alpha.
 */
#include "app/AboutPicture.h"

#include "platform/ui/BuiltInImage.h"

namespace joken {

QImage aboutPicture()
{
    return ui::builtInImage(QStringLiteral("about.png")).convertToFormat(QImage::Format_RGB888);
}

} // namespace joken
