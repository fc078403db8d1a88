#include "app/connect/ShipPicture.h"

#include "platform/ui/BuiltInImage.h"

namespace joken {

QImage shipPicture()
{
    return ui::builtInImage(QStringLiteral("connect-ship.png")).convertToFormat(QImage::Format_RGB888);
}

QImage shipIcon(int side)
{
    // The picture's middle, where the ship is, made square.
    return shipPicture()
        .copy(QRect(0, 58, 80, 80))
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace joken
