/*
 * Drives the data source dialog with key and mouse events and checks its layout, its keyboard
 * handling, which name it connects with, and what it leaves in CONNECT.INI and in the protected
 * password keeping. A test first puts in place the CONNECT.INI or kept password it wants, then
 * calls open(), which reads the saved settings and builds the dialog from them. After that it
 * types or chooses values, presses a button or key, and looks at the dialog, the ReportRun and the
 * files. Tests that press 接続 create a RecordingPresenter first, so that the message boxes can be
 * compared as data. The ODBC sandbox is shared by the whole run, while the report folder, the run
 * and the dialog belong to a single test or data row.
 */
#include "app/connect/ConnectDialog.h"
#include "app/connect/ShipPicture.h"
#include "core/connection/ConnectSettings.h"
#include "core/report/ReportRun.h"
#include "platform/credentials/Credentials.h"
#include "platform/credentials/SealedStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Twips.h"
#include "support/OdbcSandbox.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace joken;
using test::anyFileContains;
using test::filesContaining;
using test::readAll;
using test::writeFile;

namespace {

// The error that connecting to `dsn` with no user or password gives, as the
// driver words it.
QString connectError(const QString& folder, const QString& dsn)
{
    // A run of its own on the same folder, so that m_run is still unconnected when the dialog
    // tries the same name.
    ReportRun run(folder);
    try {
        run.connect(ConnectSettings { dsn, {}, {} });
    } catch (const Error& e) {
        // The whole text matters: enterConnectsWithTheNameShown() compares it with the dialog's
        // message box word for word.
        return e.description();
    }
    // Should the connection succeed after all, this marker is returned in place of a driver
    // message, and the caller's comparison shows which name connected.
    return QStringLiteral("<connected to %1>").arg(dsn);
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as around each plain test, so no
// row meets the report folder or the connection of the row before. initTestCase() and
// cleanupTestCase() run once, around everything.
class TestConnectDialog : public QObject
{
    Q_OBJECT

    test::OdbcSandbox* m_odbc = nullptr; // made before the first ODBC call of the process
    // Owned here through a plain pointer: made in init(), deleted in cleanup() once the dialog and
    // the run are gone.
    QTemporaryDir* m_folder = nullptr;
    // The dialog is built on *m_run, so the run has to outlive it. cleanup() resets them in that
    // order, and declaring m_run before m_dialog gives the same order should the members be
    // destroyed without it.
    std::unique_ptr<ReportRun> m_run;
    std::unique_ptr<ConnectDialog> m_dialog;

    // Looks the widget up again at each call and keeps no pointer, so the accessors below follow
    // the dialog of the current test. They need m_dialog, and so can be used only after open().
    template <typename T> T* child(const char* name) const
    {
        return test::namedChild<T>(m_dialog.get(), name);
    }
    QComboBox* dataSourceBox() const { return child<QComboBox>("cboDSN"); }
    QLineEdit* userField() const { return child<QLineEdit>("txtUID"); }
    QLineEdit* passwordField() const { return child<QLineEdit>("txtPWD"); }
    QPushButton* connectButton() const { return child<QPushButton>("cmdConnect"); }
    QPushButton* cancelButton() const { return child<QPushButton>("cmdCancel"); }

    // Needs the run but not the dialog, which lets a test write CONNECT.INI before open().
    QString iniPath() const { return m_run->connectIniPath(); }

    // Opens the dialog as the user meets it: shown, active, focus where it starts.
    void open()
    {
        // As at start-up: CONNECT.INI's settings, read before the dialog opens.
        const ConnectSettings saved = m_run->hasSavedSettings() ? m_run->savedSettings() : ConnectSettings {};
        // The settings go in through the constructor, so whatever a test wants shown at the start
        // must be on disk before it calls open().
        m_dialog = std::make_unique<ConnectDialog>(*m_run, saved);
        m_dialog->show();
        m_dialog->activateWindow();
        // QApplication::focusWidget() gives nothing useful until the window is active, and many
        // tests compare it or send their keys to it.
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    }

    // Types into a box as a user would: click into it, select all, type.
    static void type(QWidget* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        // Deleting is a step of its own, not left to typing over the selection, so that an empty
        // text clears the box too: fill() with an empty password ends with an empty field.
        QTest::keyClick(box, Qt::Key_Delete);
        // Key events rather than setting the text, so that the combo box completes names as it
        // does for a user; completionHelpsTyping() depends on that.
        QTest::keyClicks(box, text);
    }
    void fill(const QString& dsn, const QString& uid, const QString& pwd)
    {
        // Goes through the boxes in Tab order and ends with the focus in the password field, so a
        // test that wants its key pressed elsewhere must move the focus itself, as keys() does.
        type(dataSourceBox(), dsn);
        type(userField(), uid);
        type(passwordField(), pwd);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_odbc = new test::OdbcSandbox;
        // The order counts: listsTheMachinesDataSources() expects these five names first and in
        // this sequence. completionHelpsTyping() also needs a listed name starting with REP, one
        // starting with AR and none starting with NOP.
        m_odbc->addSqliteDsn(QStringLiteral("REPORTS"));
        m_odbc->addSqliteDsn(QStringLiteral("ARCHIVE"));
        m_odbc->addSqliteDsn(QStringLiteral("販売"));
        m_odbc->addSqliteDsn(QStringLiteral("受注DB"));
        m_odbc->addSqliteDsn(QStringLiteral("name with blank"));
        // Listed, but its database cannot be opened: it fails as a wrong
        // password would.
        m_odbc->addDsn(QStringLiteral("BROKEN"),
            QStringLiteral("Driver=SQLite3\nDatabase=%1/no-such-folder/broken.db\n").arg(m_odbc->dir()));
    }
    // Runs after the last cleanup(), when no dialog or run is left that could still use the
    // sandbox.
    void cleanupTestCase() { delete m_odbc; }

    void init()
    {
        // A new, empty folder each time: there is no CONNECT.INI until a test writes one or the
        // dialog saves one.
        m_folder = new QTemporaryDir;
        m_run = std::make_unique<ReportRun>(m_folder->path());
    }
    void cleanup()
    {
        // Users go before what they use: first the dialog, then the run it was built on, then the
        // folder the run was given.
        m_dialog.reset();
        m_run.reset();
        delete m_folder;
    }

    void looksAsLaidOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        // 1200 by 2835 twips is 80 by 189 pixels at 96 dpi, which is the size
        // pictureIsAnEveningSeascape() expects of the picture.
        QTest::newRow("imgMain") << "imgMain" << QRect(285, 240, 1200, 2835);
        QTest::newRow("lblDSN") << "lblDSN" << QRect(1680, 1140, 1710, 195);
        QTest::newRow("cboDSN") << "cboDSN" << QRect(3540, 1080, 3255, 315);
        QTest::newRow("lblUID") << "lblUID" << QRect(1680, 1680, 1695, 195);
        QTest::newRow("txtUID") << "txtUID" << QRect(3540, 1620, 3255, 285);
        QTest::newRow("lblPWD") << "lblPWD" << QRect(1680, 2160, 1695, 195);
        QTest::newRow("txtPWD") << "txtPWD" << QRect(3540, 2100, 3255, 285);
        QTest::newRow("fraBtn") << "fraBtn" << QRect(4125, 3480, 2775, 375);
        // A widget's geometry is relative to its parent, so both buttons are measured from the
        // corner of fraBtn. The second one ends at 1440 + 1335 = 2775, the width of the frame.
        QTest::newRow("cmdConnect (in fraBtn)") << "cmdConnect" << QRect(0, 0, 1335, 375);
        QTest::newRow("cmdCancel (in fraBtn)") << "cmdCancel" << QRect(1440, 0, 1335, 375);
        // A height of 0 marks a line, expected to be one pixel high. The two lines are 15 twips
        // apart, one pixel at 96 dpi, so there they lie directly under each other at 219 and 220.
        QTest::newRow("linWhite") << "linWhite" << QRect(240, 3285, 6625, 0);
        QTest::newRow("linGray") << "linGray" << QRect(240, 3300, 6625, 0);
    }
    void looksAsLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        open();
        const QWidget* w = child<QWidget>(qPrintable(name));
        const QWidget* d = m_dialog.get();
        // Position and size are converted separately, with the dialog's own resolution. At 96 dpi
        // a pixel is 15 twips, so cboDSN at (3540, 1080) sized 3255 by 315 is expected at (236,
        // 72) sized 217 by 21.
        const QRect expected(ui::twipsToPixelsX(twips.x(), d), ui::twipsToPixelsY(twips.y(), d),
            ui::twipsToPixelsX(twips.width(), d),
            twips.height() ? ui::twipsToPixelsY(twips.height(), d) : 1); // a line is 1 pixel
        QCOMPARE(w->geometry(), expected);
        QVERIFY(w->isVisible());
    }

    void wordsAndChrome()
    {
        open();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("データ ソース接続"));
        QCOMPARE(child<QLabel>("lblComment")->text(),
            QStringLiteral("接続するデータソースの情報を入力してください。"));
        // The letters after & are the access keys. A label has no use for the focus itself and
        // hands it to its buddy, which accessKeysMoveTheFocus() checks with the same three
        // letters.
        QCOMPARE(child<QLabel>("lblDSN")->text(), QStringLiteral("データソース(&D):"));
        QCOMPARE(child<QLabel>("lblUID")->text(), QStringLiteral("ユーザー(&U):"));
        QCOMPARE(child<QLabel>("lblPWD")->text(), QStringLiteral("パスワード(&P):"));
        QCOMPARE(connectButton()->text(), QStringLiteral("接続"));
        QCOMPARE(cancelButton()->text(), QStringLiteral("キャンセル"));
        // Masking with AlignRight looks at the horizontal part alone, so the vertical alignment is
        // left open.
        for (const char* label : { "lblDSN", "lblUID", "lblPWD" }) {
            QVERIFY(child<QLabel>(label)->alignment() & Qt::AlignRight);
        }

        // The comment sizes itself to its text, from its place.
        const QLabel* comment = child<QLabel>("lblComment");
        QCOMPARE(comment->pos(), QPoint(ui::twipsToPixelsX(1740, comment), ui::twipsToPixelsY(360, comment)));
        // At least as wide as its text in its own font, so the sentence is not cut off.
        QVERIFY(comment->width() >= comment->fontMetrics().horizontalAdvance(comment->text()));

        // 7185 by 3990 twips, or 479 by 266 pixels at 96 dpi. With the minimum and the maximum
        // both equal to this size, the user cannot resize the dialog.
        const QSize client(
            ui::twipsToPixelsX(7185, m_dialog.get()), ui::twipsToPixelsY(3990, m_dialog.get()));
        QCOMPARE(m_dialog->size(), client);
        QCOMPARE(m_dialog->minimumSize(), client);
        QCOMPARE(m_dialog->maximumSize(), client);
        const Qt::WindowFlags flags = m_dialog->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        // Each flag is tested on its own, since masking them together would not tell which one is
        // set.
        for (const Qt::WindowType absent : { Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                 Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint }) {
            QVERIFY2(!(flags & absent), "title bar holds nothing but the caption");
        }
        QCOMPARE(m_dialog->font().family(), QStringLiteral("ＭＳ ゴシック"));
        // 9.75 points is 13 pixels at 96 dpi (9.75 × 96 / 72). The fraction is why pointSizeF() is
        // compared: pointSize() would round it away.
        QCOMPARE(m_dialog->font().pointSizeF(), 9.75);
        QCOMPARE(passwordField()->font().pointSizeF(), 9.75);
        // The default button is the one Enter presses from a text box, which keys() relies on.
        QVERIFY(connectButton()->isDefault());
        QVERIFY(dataSourceBox()->isEditable());
    }

    void pictureIsAnEveningSeascape()
    {
        const QImage picture = shipPicture();
        QCOMPARE(picture.size(), QSize(80, 189));
        QCOMPARE(picture.format(), QImage::Format_RGB888);
        // Two sample pixels, one near the top left corner and one low at the right edge, stand for
        // the sky. The conditions are ranges rather than exact colours, so small changes in the
        // drawing do not break the test.
        const QColor high = picture.pixelColor(2, 2);
        const QColor nearHorizon = picture.pixelColor(78, 115);
        // value() is the largest of the three colour components, so below 110 means that even the
        // blue is dark.
        QVERIFY2(high.blue() > high.red() && high.value() < 110, "dark blue above");
        QVERIFY2(nearHorizon.red() > 200 && nearHorizon.red() > nearHorizon.blue(), "glowing low sky");
        open();
        // The label holds the picture at its own size, not a scaled copy.
        QCOMPARE(child<QLabel>("imgMain")->pixmap().size(), QSize(80, 189));
    }

    void tabOrderAndFirstFocus()
    {
        open();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dataSourceBox()));
        // Starts with the stop after the data source box and ends with that box, so the fifth Tab
        // also checks that the order goes round.
        const QList<QWidget*> order { userField(), passwordField(), connectButton(), cancelButton(), dataSourceBox() };
        for (QWidget* next : order) {
            // Sent to whatever has the focus now, so the comparison fails at the first wrong stop
            // and not somewhere after it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // The focus is back on the data source box here, so one step backwards must go round to
        // キャンセル.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), cancelButton());
    }

    void accessKeysMoveTheFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("target");
        QTest::newRow("Alt+D") << int(Qt::Key_D) << "cboDSN";
        QTest::newRow("Alt+U") << int(Qt::Key_U) << "txtUID";
        QTest::newRow("Alt+P") << int(Qt::Key_P) << "txtPWD";
    }
    void accessKeysMoveTheFocus()
    {
        QFETCH(int, key);
        QFETCH(QString, target);
        open();
        // Starts on a widget that is no row's target, so the focus has to move in every row, Alt+D
        // included, although the dialog opens with the focus in cboDSN.
        cancelButton()->setFocus();
        QTest::keyClick(cancelButton(), Qt::Key(key), Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(qPrintable(target)));
        // An access key only moves the focus; it must not press a button and close the dialog.
        QVERIFY(m_dialog->isVisible());
    }

    void passwordShowsAsStars()
    {
        open();
        type(passwordField(), QStringLiteral("abc def"));
        QCOMPARE(passwordField()->text(), QStringLiteral("abc def"));
        QCOMPARE(passwordField()->echoMode(), QLineEdit::Password);
        // Seven characters, the blank among them, give seven stars. displayText() uses the style's
        // password character, so this also checks that it is an asterisk and not a dot.
        QCOMPARE(passwordField()->displayText(), QStringLiteral("*******"));
        // Without an input method, keys reach the field as plain characters and nothing is
        // composed on screen, where it could be read.
        QVERIFY(!passwordField()->testAttribute(Qt::WA_InputMethodEnabled));
    }

    void listsTheMachinesDataSources()
    {
        open();
        QStringList items;
        for (int i = 0; i < dataSourceBox()->count(); ++i) {
            items << dataSourceBox()->itemText(i);
        }
        // The sandbox's one odbc.ini serves as the user file and the system file.
        QCOMPARE(items.mid(0, 5),
            (QStringList { QStringLiteral("REPORTS"), QStringLiteral("ARCHIVE"), QStringLiteral("販売"),
                QStringLiteral("受注DB"), QStringLiteral("name with blank") }));
    }

    // A name chosen from the list connects and is saved as listed.
    void connectsWithANameChosenFromTheList_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "販売", "受注DB", "name with blank" }) {
            QTest::newRow(name) << QString::fromUtf8(name);
        }
    }
    void connectsWithANameChosenFromTheList()
    {
        QFETCH(QString, name);
        // Created before the click so that a message box raised by it is recorded here. The empty
        // list below then shows that the user was told nothing.
        ui::RecordingPresenter boxes;
        open();
        const int index = dataSourceBox()->findText(name);
        QVERIFY(index >= 0);
        dataSourceBox()->setCurrentIndex(index);
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(m_run->isConnected());
        // Read back through the loader, so the name has to survive both writing and reading,
        // Japanese characters and blanks included.
        QCOMPARE(loadConnectSettings(iniPath()).dsn, name);
    }

    void opensWithTheSavedSettings_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "" = no CONNECT.INI
        QTest::addColumn<QString>("kept"); // password in protected keeping ("" = none)
        QTest::addColumn<QStringList>("expected"); // DSN, UID, password shown
        QTest::newRow("no file") << QByteArray() << QString()
                                 << QStringList { QString(), QString(), QString() };
        // GONE_AWAY is not among the sandbox's data sources: a saved name is shown even when the
        // list does not have it.
        QTest::newRow("saved, password kept")
            << QByteArray("[CONNECT]\nDSN=GONE_AWAY\nUID=report\n") << QStringLiteral("kept pw")
            << QStringList { QStringLiteral("GONE_AWAY"), QStringLiteral("report"),
                   QStringLiteral("kept pw") };
        // Here a password is both kept and in the file. The one in the file is the one shown.
        QTest::newRow("older file with PWD")
            << QByteArray("[CONNECT]\nDSN=REPORTS\nUID=old\nPWD=in-file\n") << QStringLiteral("kept pw")
            << QStringList { QStringLiteral("REPORTS"), QStringLiteral("old"), QStringLiteral("in-file") };
    }
    void opensWithTheSavedSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, kept);
        QFETCH(QStringList, expected);
        // An empty value means that no file is written at all, which is a different start from an
        // empty file.
        if (!ini.isEmpty()) {
            writeFile(iniPath(), ini);
        }
        if (!kept.isEmpty()) {
            // Filed under the path of this row's CONNECT.INI, so it has to be stored with the same
            // path the dialog's settings come from.
            credentials::storePassword(iniPath(), kept);
        }
        open();
        QCOMPARE(dataSourceBox()->currentText(), expected.at(0));
        QCOMPARE(userField()->text(), expected.at(1));
        QCOMPARE(passwordField()->text(), expected.at(2));
        // The focus starts in the data source box even when all three boxes are already filled.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dataSourceBox()));
    }

    // A failed 接続 leaves everything as typed; a corrected one connects,
    // saves the data source and the user as typed, and keeps the password
    // that connected (without its blanks) in protected form only.
    void failThenConnect()
    {
        // Each part of this file is checked after the save: the comment line and [OTHER] must
        // survive, DSN and UID must be replaced, and PWD must go.
        writeFile(iniPath(),
            QByteArray("; report folder settings\n[CONNECT]\nDSN=GONE_AWAY\nUID=x\nPWD=old-clear\n"
                       "[OTHER]\nKEY=stays\n"));
        ui::RecordingPresenter boxes;
        open();
        // The blanks tell typed text from trimmed text. The boxes and the UID line keep them,
        // while the loaded user is "report" and the kept password is "Sail-At-Dusk-7".
        fill(QStringLiteral("NO_SUCH_SOURCE"), QStringLiteral("  report "),
            QStringLiteral(" Sail-At-Dusk-7 "));
        QTest::mouseClick(connectButton(), Qt::LeftButton);

        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QCOMPARE(boxes.messages.front().title, QStringLiteral("エラー"));
        QVERIFY(!boxes.messages.front().text.isEmpty());
        // The error text is shown on screen, so the password must not appear in it.
        QVERIFY(!boxes.messages.front().text.contains(QStringLiteral("Sail-At-Dusk-7")));
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_run->isConnected());
        QCOMPARE(dataSourceBox()->currentText(), QStringLiteral("NO_SUCH_SOURCE"));
        QCOMPARE(userField()->text(), QStringLiteral("  report "));
        QCOMPARE(passwordField()->text(), QStringLiteral(" Sail-At-Dusk-7 "));
        // The failed try must not touch the file; settings are saved only once they have
        // connected.
        QVERIFY(readAll(iniPath()).contains("DSN=GONE_AWAY"));

        // Corrects the data source and nothing else. The user and the password of the second try
        // are those still in the boxes from the first.
        dataSourceBox()->setCurrentIndex(dataSourceBox()->findText(QStringLiteral("REPORTS")));
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        // Still the one message of the failed try: connecting and saving added none.
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QVERIFY(m_run->isConnected());
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));

        const QByteArray file = readAll(iniPath());
        QVERIFY2(file.contains("DSN=REPORTS"), file.constData());
        QVERIFY2(file.contains("UID=  report "), file.constData());
        // The whole key has to go, not just its value.
        QVERIFY2(!file.contains("PWD"), file.constData());
        QVERIFY2(file.contains("; report folder settings") && file.contains("KEY=stays"), file.constData());
        QCOMPARE(credentials::loadPassword(iniPath()).value_or(QString()), QStringLiteral("Sail-At-Dusk-7"));
        QCOMPARE(loadConnectSettings(iniPath()).uid, QStringLiteral("report"));
        // Searches for the start of the password, under the home folder and in the report folder,
        // so a clear copy in any file there is found whatever surrounds it.
        QCOMPARE(filesContaining(QDir::homePath(), QStringLiteral("Sail-At-Dusk")), QStringList());
        QCOMPARE(filesContaining(m_folder->path(), QStringLiteral("Sail-At-Dusk")), QStringList());
    }

    void emptyBoxesStillTry()
    {
        ui::RecordingPresenter boxes;
        open();
        // Nothing is typed and nothing was saved, so the data source name is empty too. That must
        // end as a failed connection does: one message, the dialog still open and no CONNECT.INI
        // created.
        QTest::mouseClick(connectButton(), Qt::LeftButton);
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QVERIFY(!m_run->isConnected());
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // Enter presses 接続 from any box; Esc presses キャンセル anywhere; Enter
    // on キャンセル presses it.
    void keys_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("connects");
        QTest::newRow("Enter in the data source") << "cboDSN" << int(Qt::Key_Return) << true;
        QTest::newRow("Enter in the user") << "txtUID" << int(Qt::Key_Return) << true;
        // Key_Enter is the keypad's key and Key_Return the main one; both have to press the
        // button.
        QTest::newRow("Enter in the password") << "txtPWD" << int(Qt::Key_Enter) << true;
        QTest::newRow("Esc in the password") << "txtPWD" << int(Qt::Key_Escape) << false;
        QTest::newRow("Esc on 接続") << "cmdConnect" << int(Qt::Key_Escape) << false;
        // 接続 is the default button, but a focused button takes Enter for itself, so this row must
        // cancel.
        QTest::newRow("Enter on キャンセル") << "cmdCancel" << int(Qt::Key_Return) << false;
    }
    void keys()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(bool, connects);
        ui::RecordingPresenter boxes;
        open();
        // These values would connect in every row, so a row expected to cancel fails if its key
        // presses 接続 by mistake.
        fill(QStringLiteral("REPORTS"), QStringLiteral("someone"), QString());
        QWidget* target = child<QWidget>(qPrintable(from));
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(boxes.texts(), QStringList());
        // The dialog closes either way. The connection, the result and the existence of
        // CONNECT.INI tell the two outcomes apart.
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_run->isConnected(), connects);
        QCOMPARE(m_dialog->result(), connects ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(QFile::exists(iniPath()), connects);
    }

    // After a failed start the dialog opens with the saved name, selected as
    // it is whenever the focus comes in by the keyboard (opening, Tab,
    // Alt+D). Enter presses 接続 with that name: the list's first name never
    // takes its place, and CONNECT.INI stays as it was.
    void enterConnectsWithTheNameShown_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("reach"); // how the focus comes back into the box
        // Two ways to fail: NOPE is no data source at all, while BROKEN is in the list but has a
        // database that cannot be opened.
        for (const char* saved : { "NOPE", "BROKEN" }) {
            QTest::addRow("%s, as opened", saved) << saved << "";
            QTest::addRow("%s, Tab back", saved) << saved << "tab";
            QTest::addRow("%s, Alt+D", saved) << saved << "alt+d";
        }
    }
    void enterConnectsWithTheNameShown()
    {
        QFETCH(QString, saved);
        QFETCH(QString, reach);
        // UID is empty and there is no password, matching what connectError() connects with, so
        // both tries should give the same error. The bytes are kept to compare the whole file
        // later.
        const QByteArray ini = "[CONNECT]\nDSN=" + saved.toUtf8() + "\nUID=\n";
        writeFile(iniPath(), ini);
        // Taken before the dialog opens, so the expected text comes from a separate try with the
        // same name.
        const QString expected = connectError(m_folder->path(), saved);
        ui::RecordingPresenter boxes;
        open();
        if (reach == QLatin1String("tab")) {
            QTest::keyClick(dataSourceBox(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(userField()));
            QTest::keyClick(userField(), Qt::Key_Backtab);
        } else if (reach == QLatin1String("alt+d")) {
            // Moves the focus away first; otherwise Alt+D would have nothing to do, the box having
            // the focus from the start.
            passwordField()->setFocus();
            QTest::keyClick(passwordField(), Qt::Key_D, Qt::AltModifier);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dataSourceBox()));
        // The whole name is selected, the state in which a completion could most easily replace it
        // when Enter comes.
        QCOMPARE(dataSourceBox()->lineEdit()->selectedText(), saved);

        QTest::keyClick(dataSourceBox(), Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList { expected });
        QCOMPARE(boxes.messages.front().title, QStringLiteral("エラー"));
        QCOMPARE(dataSourceBox()->currentText(), saved);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!m_run->isConnected());
        QCOMPARE(readAll(iniPath()), ini);

        // Once more: the same name, the same error.
        QTest::keyClick(dataSourceBox(), Qt::Key_Enter, Qt::KeypadModifier);
        // The recorder adds to its list, so two tries give two equal entries. This one was made
        // with the keypad's Enter.
        QCOMPARE(boxes.texts(), (QStringList { expected, expected }));
        QCOMPARE(dataSourceBox()->currentText(), saved);
        QCOMPARE(readAll(iniPath()), ini);
    }

    // Completion still helps typing: the start of a listed name is completed
    // in the box, and one Enter connects with the name shown. Leaving the
    // box keeps what was typed, letter case and all.
    void completionHelpsTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("connects");
        const auto row = [](const char* name, const char* typed, const char* shown, bool connects) {
            QTest::newRow(name) << QString::fromUtf8(typed) << QString::fromUtf8(shown) << connects;
        };
        row("start of a listed name", "REP", "REPORTS", true);
        row("start of a later listed name", "AR", "ARCHIVE", true);
        // Already a full name apart from its case, so nothing is added. It connects as typed, and
        // "reports" is what CONNECT.INI then holds.
        row("other letter case", "reports", "reports", true);
        row("no listed name starts so", "NOP", "NOP", false);
    }
    void completionHelpsTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, connects);
        ui::RecordingPresenter boxes;
        open();
        // Typing REP leaves REPORTS in the box: the completion adds the rest of the name to the
        // text itself, so currentText() already has it before any Enter.
        type(dataSourceBox(), typed);
        QCOMPARE(dataSourceBox()->currentText(), shown);
        // Out of the box and back, because losing the focus is a moment at which an editable combo
        // box may change its text to a listed item.
        QTest::keyClick(dataSourceBox(), Qt::Key_Tab);
        QTest::keyClick(userField(), Qt::Key_Backtab);
        QCOMPARE(dataSourceBox()->currentText(), shown);

        QTest::keyClick(dataSourceBox(), Qt::Key_Return);
        QCOMPARE(m_run->isConnected(), connects);
        QCOMPARE(boxes.messages.size(), std::size_t(connects ? 0 : 1));
        QCOMPARE(m_dialog->isVisible(), !connects);
        if (connects) {
            QCOMPARE(loadConnectSettings(iniPath()).dsn, shown);
        } else {
            QCOMPARE(dataSourceBox()->currentText(), shown);
            QVERIFY(!QFile::exists(iniPath()));
        }
    }

    // Connected, but what could not be saved is told in one warning, with
    // where the password is now; a clear PWD= key stays until the password
    // is kept in protected form.
    void savingThatFailsIsTold_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "" = no CONNECT.INI
        QTest::addColumn<bool>("folderWritable");
        QTest::addColumn<bool>("sealedWritable"); // the sealed store's folder
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QByteArray>("after"); // CONNECT.INI afterwards
        const QString notNames = QStringLiteral("データソースとユーザーは CONNECT.INI に保存されていません");
        // The password can still be kept in protected form, so the warning has to tell the two
        // apart: the names are not saved, the password is.
        QTest::newRow("read-only report folder")
            << QByteArray() << false << true << QStringList { QStringLiteral("CONNECT.INI"), notNames,
                   QStringLiteral("パスワードは暗号化して") }
            << QByteArray("<missing>");
        // The boxes are filled with the same values the file has, so a correct save leaves it the
        // same byte for byte, PWD= included, as that is then the password's only place.
        QTest::newRow("sealed store read-only, PWD= in the file")
            << QByteArray("[CONNECT]\nDSN=REPORTS\nUID=report\nPWD=Clear-Pw-1\n") << true << false
            << QStringList { QStringLiteral("暗号化したファイルに保存できませんでした"),
                   QStringLiteral("PWD= に暗号化されないまま残しています") }
            << QByteArray("[CONNECT]\nDSN=REPORTS\nUID=report\nPWD=Clear-Pw-1\n");
        QTest::newRow("both read-only") << QByteArray() << false << false
                                        << QStringList { notNames, QStringLiteral("どこにも保存されていません") }
                                        << QByteArray("<missing>");
    }
    void savingThatFailsIsTold()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, folderWritable);
        QFETCH(bool, sealedWritable);
        QFETCH(QStringList, told);
        QFETCH(QByteArray, after);
        if (!ini.isEmpty()) {
            // Has to come before the folders are made read-only below.
            writeFile(iniPath(), ini);
        }
        const credentials::SealedStore sealed = credentials::SealedStore::forCurrentUser();
        const QString sealedFolder = QFileInfo(sealed.sealedFilePath(iniPath())).path();
        // These folders may not exist yet, and they must before they can be made read-only.
        QVERIFY(QDir().mkpath(sealedFolder));
        QVERIFY(QDir().mkpath(QFileInfo(sealed.keyFilePath()).path()));
        // An empty path leaves that folder writable. The three objects are locals, so they last
        // through the click and are gone before cleanup() deletes the report folder.
        const test::ReadOnlyFolder folder(folderWritable ? QString() : m_folder->path());
        const test::ReadOnlyFolder keys(sealedWritable ? QString() : QFileInfo(sealed.keyFilePath()).path());
        const test::ReadOnlyFolder store(sealedWritable ? QString() : sealedFolder);
        for (const test::ReadOnlyFolder* f : { &folder, &keys, &store }) {
            // Where a folder cannot be made read-only, saving would simply succeed, so the row is
            // skipped with the reason given.
            if (!f->why().isEmpty()) {
                QSKIP(qPrintable(f->why()));
            }
        }
        ui::RecordingPresenter boxes;
        open();
        fill(QStringLiteral("REPORTS"), QStringLiteral("report"), QStringLiteral("Clear-Pw-1"));
        QTest::mouseClick(connectButton(), Qt::LeftButton);

        // A save that fails does not undo the connection: the dialog is accepted and the run stays
        // connected.
        QVERIFY(m_run->isConnected());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        // One box even when both places fail; the parts in told must all be found in its text.
        QCOMPARE(boxes.messages.size(), std::size_t(1));
        QCOMPARE(boxes.messages.front().title, QStringLiteral("警告"));
        const QString text = boxes.messages.front().text;
        QVERIFY2(text.startsWith(QStringLiteral("接続しましたが、")), qPrintable(text));
        for (const QString& part : told) {
            QVERIFY2(text.contains(part), qPrintable(QStringLiteral("「%1」がない:\n%2").arg(part, text)));
        }
        QCOMPARE(readAll(iniPath()), after);
    }

    void cancelLeavesEverything()
    {
        const QByteArray before("[CONNECT]\nDSN=GONE_AWAY\nUID=x\n");
        writeFile(iniPath(), before);
        ui::RecordingPresenter boxes;
        open();
        // REPORTS would connect, so an untouched file and an unconnected run show that キャンセル made
        // no try with the typed values.
        fill(QStringLiteral("REPORTS"), QStringLiteral("other"), QStringLiteral("typed"));
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!m_run->isConnected());
        QCOMPARE(readAll(iniPath()), before);
        // The typed password must not have been kept either.
        QVERIFY(!credentials::loadPassword(iniPath()).has_value());
        QCOMPARE(boxes.texts(), QStringList());
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots as tests.
QTEST_MAIN(TestConnectDialog)
#include "test_connect_dialog.moc"
