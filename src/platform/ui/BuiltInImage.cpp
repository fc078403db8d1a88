/*
 * Loads a picture from the resources under ":/images/" and, in debug builds, asserts that it
 * decoded.
 */
#include "platform/ui/BuiltInImage.h"

namespace joken::ui {

QImage builtInImage(const QString& name)
{
    const QImage image(QStringLiteral(":/images/") + name);
    Q_ASSERT_X(!image.isNull(), "builtInImage", qPrintable(name));
    return image;
}

} // namespace joken::ui
