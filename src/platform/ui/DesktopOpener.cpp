#include "platform/ui/DesktopOpener.h"

#include <QDesktopServices>

namespace joken::ui {
namespace {
Opener& opener()
{
    static Opener o;
    return o;
}
} // namespace

bool openWithDesktop(const QUrl& url)
{
    if (opener()) {
        return opener()(url);
    }
    return QDesktopServices::openUrl(url);
}

void setOpener(Opener o)
{
    opener() = std::move(o);
}

} // namespace joken::ui
