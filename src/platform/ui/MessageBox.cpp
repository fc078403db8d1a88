/*
 * Routes errors and warnings through one current presenter, which decides whether a message is
 * boxed, recorded or printed. The show functions add the title and pass the text through shownText
 * before the presenter sees it. A null presenter pointer stands for the built-in modal box.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ShownText.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace joken::ui {
namespace {

class QtPresenter : public MessagePresenter
{
public:
    void present(const Message& message) override
    {
        // The active modal dialog comes first, so that the box belongs to it and not to a window
        // it blocks. With neither, the box has no parent.
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent) {
            parent = QApplication::activeWindow();
        }
        QMessageBox box(message.kind == MessageKind::Error ? QMessageBox::Critical
                                                           : QMessageBox::Warning,
                        message.title, message.text, QMessageBox::Ok, parent);
        box.exec();
    }
};

QtPresenter g_qtPresenter;
MessagePresenter* g_presenter = nullptr;

void show(MessageKind kind, const QString& title, const QString& text)
{
    presenter()->present(Message{kind, title, shownText(text)});
}

} // namespace

void showError(const QString& text)
{
    show(MessageKind::Error, QStringLiteral("エラー"), text);
}

void showWarning(const QString& text)
{
    show(MessageKind::Warning, QStringLiteral("警告"), text);
}

void setPresenter(MessagePresenter* p)
{
    g_presenter = p;
}

MessagePresenter* presenter()
{
    return g_presenter ? g_presenter : &g_qtPresenter;
}

// Keeps the raw pointer, not presenter(), so a null is restored as null and the default returns.
// Nested recorders must be destroyed in reverse order of creation.
RecordingPresenter::RecordingPresenter() : m_previous(g_presenter)
{
    setPresenter(this);
}

RecordingPresenter::~RecordingPresenter()
{
    setPresenter(m_previous);
}

void RecordingPresenter::present(const Message& message)
{
    // Stored before the hook runs, so the hook finds this message in `messages`; any that the hook
    // itself raises come after it.
    messages.push_back(message);
    if (onPresent) {
        onPresent(message);
    }
}

QStringList RecordingPresenter::texts() const
{
    QStringList out;
    for (const auto& m : messages) {
        out << m.text;
    }
    return out;
}

void StderrPresenter::present(const Message& message)
{
    const QByteArray line = (message.title + QStringLiteral(": ") + message.text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace joken::ui
