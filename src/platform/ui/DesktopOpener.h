#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace joken::ui {

// How an opening by the desktop's program ended.
enum class OpenResult {
    Opened, // the opener ended well (or a test's opener took the address)
    NotStarted, // no opener could be started (xdg-open missing or not runnable)
    Failed, // the opener ran and failed: an exit status other than 0, or a signal
};

// Opens a file or web address with the desktop's default program: runs
// xdg-open (found on PATH) and returns at once. `done` hears how it ended,
// on `context`'s thread and only while `context` lives; xdg-open may wait
// for the program it started, so that can be much later, or never. The
// opener is never stopped: it goes on when `context` goes.
void openWithDesktop(const QUrl& url, QObject* context = nullptr, std::function<void(OpenResult)> done = {});

// Tests replace the opener to record what would have been opened; its
// answer stands for the opener's start (true: Opened, false: NotStarted).
using Opener = std::function<bool(const QUrl&)>;
void setOpener(Opener opener); // an empty function restores the desktop's

} // namespace joken::ui
