#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <functional>

namespace joken::test {

// Answers every real message box the program shows with OK as soon as it is
// up (a queued call, no timer), and keeps their texts. For checking what the
// program does while a modal box holds the focus.
class MessageBoxCloser : public QObject
{
public:
    MessageBoxCloser() { qApp->installEventFilter(this); }
    ~MessageBoxCloser() override { qApp->removeEventFilter(this); }
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    QStringList texts;
    // Runs when a box has appeared, before it is answered: what the user
    // sees while it is up.
    std::function<void(const QMessageBox&)> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                texts << box->text();
                if (onShown) {
                    onShown(*box);
                }
                QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

} // namespace joken::test
