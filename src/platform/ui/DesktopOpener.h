#pragma once

#include <QUrl>

#include <functional>

namespace joken::ui {

// Opens a file or web address with the desktop's default program (xdg-open).
// Returns false when nothing could be started for it.
bool openWithDesktop(const QUrl& url);

// Tests replace the opener to record what would have been opened.
using Opener = std::function<bool(const QUrl&)>;
void setOpener(Opener opener); // an empty function restores the desktop's

} // namespace joken::ui
