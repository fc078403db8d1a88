#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "core/report/ReportRun.h"
#include "platform/ui/DesktopOpener.h"
#include "platform/ui/Twips.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace joken;

namespace {

// Shows the About box as ヘルプ > バージョン情報 does (modally, over the main
// window) and runs `whileOpen` on it once its modal loop runs. A box that is
// still open afterwards is closed, so a failing check cannot hang the run;
// `closedByItself` tells whether that was needed.
void showAboutBox(
    MainWindow* mainWindow, const std::function<void(AboutDialog*)>& whileOpen, bool* closedByItself = nullptr)
{
    bool sawDialog = false;
    bool stillOpen = false;
    QTimer::singleShot(0, mainWindow, [&] {
        auto* dialog = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        sawDialog = dialog != nullptr;
        if (!dialog) {
            return;
        }
        whileOpen(dialog);
        stillOpen = dialog->isVisible();
        if (stillOpen) {
            dialog->done(QDialog::Rejected);
        }
    });
    mainWindow->showAbout();
    QVERIFY2(sawDialog, "the About box was not shown modally");
    if (closedByItself) {
        *closedByItself = !stillOpen;
    }
}

QString textOf(const AboutDialog* dialog, const char* name)
{
    if (const auto* label = dialog->findChild<QLabel*>(QLatin1String(name))) {
        return label->text();
    }
    if (const auto* button = dialog->findChild<QPushButton*>(QLatin1String(name))) {
        return button->text();
    }
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The width of what is drawn on a widget's picture: from the leftmost to the
// rightmost column with a pixel unlike the background (the top-left pixel).
int inkColumns(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

// Sends a key to whatever has the focus in the dialog, as a user's key would.
void pressKey(AboutDialog* dialog, Qt::Key key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ui::setOpener({}); }

    void showsMainCaptionAndVersion_data();
    void showsMainCaptionAndVersion();
    void loadsAfreshEachShowing();
    void keyCloses_data();
    void keyCloses();
    void homePageOpensOnEveryClick();
    void titleBarOffersNoCloseButton();
    void centredOnScreenNotOnMainWindow();
    void japaneseTextRendersAndFits();
};

void TestAboutDialog::showsMainCaptionAndVersion_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("report caption") << QStringLiteral("売上レポート");
    QTest::newRow("empty caption") << QString();
    QTest::newRow("blanks kept") << QStringLiteral("  在庫 一覧  ");
    QTest::newRow("latin and marks") << QStringLiteral("Sales & Stock (2024)");
    QTest::newRow("markup, placeholder, ampersand") << QStringLiteral("<i>Q</i> [*] R&D");
    QTest::newRow("placeholder alone") << QStringLiteral("[*]");
    QTest::newRow("placeholder twice") << QStringLiteral("在庫[*][*]");
    QTest::newRow("entity and tag") << QStringLiteral("&amp; <b>太字</b>");
}

void TestAboutDialog::showsMainCaptionAndVersion()
{
    QFETCH(QString, caption);
    ReportRun run { QDir::tempPath() };
    MainWindow mainWindow(run);
    mainWindow.setCaption(caption);
    mainWindow.show();

    QString title, version;
    int inkWidth = -1;
    int expectedWidth = -1;
    showAboutBox(&mainWindow, [&](AboutDialog* dialog) {
        title = textOf(dialog, "lblTitle");
        version = textOf(dialog, "lblVersion");
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblTitle"));
        inkWidth = inkColumns(label->grab().toImage());
        expectedWidth = QFontMetrics(label->font()).tightBoundingRect(caption.trimmed()).width();
    });
    QCOMPARE(title, caption);
    QCOMPARE(version, QStringLiteral("Version " JOKEN_TEST_PROJECT_VERSION));
    // What is drawn is the caption's characters, not markup turned into type:
    // the ink spans as much as the caption's own text does (give or take the
    // edges of smoothed type).
    QVERIFY2(std::abs(inkWidth - expectedWidth) <= 6,
        qPrintable(QStringLiteral("drawn %1 px wide, the caption's text is %2 px").arg(inkWidth).arg(expectedWidth)));
}

void TestAboutDialog::loadsAfreshEachShowing()
{
    ReportRun run { QDir::tempPath() };
    MainWindow mainWindow(run);
    mainWindow.setCaption(QStringLiteral("月次集計"));
    mainWindow.show();

    QStringList titles, versions;
    auto record = [&](AboutDialog* dialog) {
        titles << textOf(dialog, "lblTitle");
        versions << textOf(dialog, "lblVersion");
    };
    showAboutBox(&mainWindow, record);
    showAboutBox(&mainWindow, record);
    mainWindow.setCaption(QStringLiteral("年次集計"));
    showAboutBox(&mainWindow, record);

    QCOMPARE(titles,
        QStringList({ QStringLiteral("月次集計"), QStringLiteral("月次集計"), QStringLiteral("年次集計") }));
    QCOMPARE(versions, QStringList(3, QStringLiteral("Version " JOKEN_TEST_PROJECT_VERSION)));
    QVERIFY(!mainWindow.findChild<AboutDialog*>()); // each showing's dialog is gone afterwards
}

void TestAboutDialog::keyCloses_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Enter") << Qt::Key_Return;
    QTest::newRow("keypad Enter") << Qt::Key_Enter;
    QTest::newRow("Esc") << Qt::Key_Escape;
}

void TestAboutDialog::keyCloses()
{
    QFETCH(Qt::Key, key);
    ReportRun run { QDir::tempPath() };
    MainWindow mainWindow(run);
    mainWindow.show();
    int opened = 0;
    ui::setOpener([&](const QUrl&) {
        ++opened;
        return true;
    });

    bool closedByItself = false;
    showAboutBox(
        &mainWindow,
        [&](AboutDialog* dialog) {
            pressKey(dialog, key);
            QTRY_VERIFY(!dialog->isVisible());
        },
        &closedByItself);
    QVERIFY(closedByItself);
    QCOMPARE(opened, 0);
}

void TestAboutDialog::homePageOpensOnEveryClick()
{
    QList<QUrl> opened;
    ui::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    ReportRun run { QDir::tempPath() };
    MainWindow mainWindow(run);
    mainWindow.show();

    QString caption;
    bool openAndModal = false;
    bool closedByItself = false;
    showAboutBox(
        &mainWindow,
        [&](AboutDialog* dialog) {
            auto* link = dialog->findChild<QPushButton*>(QStringLiteral("cmdLink"));
            QVERIFY(link);
            caption = link->text();
            QTest::mouseClick(link, Qt::LeftButton);
            QTest::mouseClick(link, Qt::LeftButton);
            openAndModal = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        },
        &closedByItself);

    const QUrl homePage(QStringLiteral(JOKEN_HOMEPAGE));
    QCOMPARE(caption, QStringLiteral(JOKEN_HOMEPAGE));
    QCOMPARE(opened, QList<QUrl>({ homePage, homePage }));
    QVERIFY(openAndModal);
    QVERIFY(closedByItself);
}

void TestAboutDialog::titleBarOffersNoCloseButton()
{
    AboutDialog dialog(QStringLiteral("売上レポート"));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType hint : { Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
             Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint }) {
        QVERIFY2(!flags.testFlag(hint), qPrintable(QString::number(hint, 16)));
    }
    QCOMPARE(dialog.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize()); // the user cannot resize it
}

void TestAboutDialog::centredOnScreenNotOnMainWindow()
{
    ReportRun run { QDir::tempPath() };
    MainWindow mainWindow(run);
    mainWindow.show();
    mainWindow.move(0, 0); // away from the screen's centre, where it first appears

    QRect frame, inner;
    showAboutBox(&mainWindow, [&](AboutDialog* dialog) {
        frame = dialog->frameGeometry();
        inner = dialog->geometry();
    });
    // The frame is only known once shown, so allow for its thickness.
    const QPoint off = frame.center() - mainWindow.screen()->availableGeometry().center();
    const QSize slack = frame.size() - inner.size();
    QVERIFY2(std::abs(off.x()) <= slack.width() && std::abs(off.y()) <= slack.height(),
        qPrintable(QStringLiteral("box centre is %1,%2 px off the screen's").arg(off.x()).arg(off.y())));
}

// Every label and button asks for a Windows gothic face by name; the face
// actually chosen must hold every character of its text, and the text must
// fit inside its control. With JOKEN_ABOUT_SCREENSHOT set, the rendered box is
// also saved there (scripts/about-screenshot.sh makes docs/about-box.png).
void TestAboutDialog::japaneseTextRendersAndFits()
{
    AboutDialog dialog(QStringLiteral("売上レポート"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    for (const char* name : { "lblTitle", "lblVersion", "lblAuthor", "lblOrvane", "cmdLink", "cmdOK" }) {
        auto* widget = dialog.findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(widget, name);
        const QString text = textOf(&dialog, name);
        const QRawFont face = QRawFont::fromFont(widget->font());
        for (const QChar c : text) {
            if (c != QLatin1Char('\n')) {
                QVERIFY2(face.supportsCharacter(c),
                    qPrintable(
                        QStringLiteral("%1: %2 lacks %3").arg(QLatin1String(name), face.familyName(), c)));
            }
        }
        const QFontMetrics metrics(widget->font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            QVERIFY2(metrics.horizontalAdvance(line) <= widget->width(),
                qPrintable(QStringLiteral("%1: \"%2\" is wider than %3 px")
                               .arg(QLatin1String(name), line)
                               .arg(widget->width())));
        }
        QVERIFY2(lines.size() * metrics.lineSpacing() <= widget->height() + metrics.leading(), name);
    }

    const auto* picture = dialog.findChild<QLabel*>(QStringLiteral("imgMain"));
    QVERIFY(picture);
    QCOMPARE(picture->pixmap().size(), QSize(80, 189));

    const QImage shot = dialog.grab().toImage();
    // The etched separator under the version: white over grey.
    const QPoint white(dialog.width() / 2, ui::twipsToPixelsY(1125, &dialog));
    QCOMPARE(shot.pixelColor(white), QColor(255, 255, 255));
    QCOMPARE(shot.pixelColor(white + QPoint(0, 1)), QColor(128, 128, 128));

    const QString savePath = qEnvironmentVariable("JOKEN_ABOUT_SCREENSHOT");
    if (!savePath.isEmpty()) {
        QVERIFY(shot.save(savePath));
    }
}

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
