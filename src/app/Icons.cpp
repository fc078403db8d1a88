/*
 * Makes icons from images built into the program: one picture for a toolbar key, three sizes in
 * one icon for the window, from which Qt takes the best fit.
 */
#include "app/Icons.h"

#include "platform/ui/BuiltInImage.h"

#include <QPixmap>

namespace joken {
namespace {

QPixmap picture(const QString& name)
{
    return QPixmap::fromImage(ui::builtInImage(name));
}

} // namespace

QIcon toolbarImage(const QString& key)
{
    if (key == QLatin1String("PRINT")) {
        return QIcon(picture(QStringLiteral("toolbar-print.png")));
    }
    if (key == QLatin1String("CLOSE")) {
        return QIcon(picture(QStringLiteral("toolbar-close.png")));
    }
    return QIcon();
}

QIcon windowIconImage()
{
    QIcon icon;
    // Side 32 loads window-32.png.
    for (int side : { 16, 32, 48 }) {
        icon.addPixmap(picture(QStringLiteral("window-%1.png").arg(side)));
    }
    return icon;
}

} // namespace joken
