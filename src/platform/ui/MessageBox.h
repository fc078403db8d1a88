#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace joken::ui {

enum class MessageKind { Error, Warning };

struct Message
{
    MessageKind kind;
    QString title;
    QString text;
};

// Where the program's message boxes go. The program shows a modal QMessageBox;
// tests record the messages; the batch front end writes them to stderr.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual void present(const Message& message) = 0;
};

// The error box: title "エラー", critical icon, one OK button.
void showError(const QString& text);
// The warning box: title "警告", exclamation icon, one OK button.
void showWarning(const QString& text);

// Replaces the presenter (nullptr restores the modal QMessageBox). Not owned.
void setPresenter(MessagePresenter* presenter);
MessagePresenter* presenter();

// Records every message instead of showing it. onPresent runs while the
// "box" is up, like a user acting before pressing OK.
class RecordingPresenter : public MessagePresenter
{
public:
    RecordingPresenter();
    ~RecordingPresenter() override;
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    void present(const Message& message) override;

    std::vector<Message> messages;
    std::function<void(const Message&)> onPresent;

    QStringList texts() const;
    void clear() { messages.clear(); }

private:
    MessagePresenter* m_previous;
};

// Writes each message as one line on standard error ("エラー: text").
class StderrPresenter : public MessagePresenter
{
public:
    void present(const Message& message) override;
};

} // namespace joken::ui
