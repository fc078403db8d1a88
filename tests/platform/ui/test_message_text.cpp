// A message box shows its whole text: a NUL or another control character
// read from a file neither cuts it short nor goes to the screen as it is.

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QTest>

using namespace joken;

class TestMessageText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersAreShown()
    {
        ui::RecordingPresenter boxes;
        ui::showError(QStringLiteral("データソース「ab") + QChar(0) + QStringLiteral("cd\x1b[2J」\n次の行\tタブ"));
        ui::showWarning(QStringLiteral("DEL\x7f"));
        QCOMPARE(boxes.texts(), (QStringList { QStringLiteral("データソース「ab\u2400cd\u241b[2J」\n次の行\tタブ"),
                                    QStringLiteral("DEL\u2421") }));
    }
};

QTEST_MAIN(TestMessageText)
#include "test_message_text.moc"
