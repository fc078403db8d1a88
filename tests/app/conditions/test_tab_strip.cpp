// The condition window's tab strip against Qt's own tab widget: drawn the
// same, pixel for pixel, with few tabs and with more than fit (scroll
// buttons, tears, scrolled to the selected tab); the same tab under a
// click, after the scroll buttons and after the keys.

#include "app/conditions/TabFrame.h"

#include <QAccessible>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace joken;

namespace {

QString caption(int i)
{
    static const QStringList words { QStringLiteral("期間"), QStringLiteral("得意先"),
        QStringLiteral("Items"), QStringLiteral("担当者と部署"), QStringLiteral("A&B") };
    return words.at(i % words.size()) + QString::number(i + 1);
}

// The first pixel where two pictures differ, or a note on their sizes.
QString difference(const QImage& theirs, const QImage& ours)
{
    if (theirs.size() != ours.size()) {
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(theirs.width())
            .arg(theirs.height())
            .arg(ours.width())
            .arg(ours.height());
    }
    for (int y = 0; y < theirs.height(); ++y) {
        for (int x = 0; x < theirs.width(); ++x) {
            if (theirs.pixel(x, y) != ours.pixel(x, y)) {
                return QStringLiteral("pixel (%1, %2): %3 and %4")
                    .arg(x)
                    .arg(y)
                    .arg(theirs.pixel(x, y), 8, 16)
                    .arg(ours.pixel(x, y), 8, 16);
            }
        }
    }
    return QString();
}

// A QTabWidget and a TabFrame side by side with the same tabs.
struct Pair
{
    Pair(int tabs, int width)
    {
        host.resize(width * 2 + 30, 200);
        theirs = new QTabWidget(&host);
        ours = new TabFrame(&host);
        theirs->setGeometry(10, 10, width, 150);
        ours->setGeometry(width + 20, 10, width, 150);
        for (int i = 0; i < tabs; ++i) {
            theirs->addTab(new QWidget, caption(i));
            ours->addTab(caption(i));
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }

    QString differs() const
    {
        const QString d = difference(theirs->grab().toImage(), ours->grab().toImage());
        if (!d.isEmpty()) {
            theirs->grab().save(QStringLiteral("tab-strip-theirs.png"));
            ours->grab().save(QStringLiteral("tab-strip-ours.png"));
        }
        return d;
    }

    QWidget host;
    QTabWidget* theirs;
    TabFrame* ours;
};

} // namespace

class TestTabStrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnAsATabWidget_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("current");
        QTest::newRow("one tab") << 1 << 0;
        QTest::newRow("three tabs") << 3 << 0;
        QTest::newRow("three tabs, the last selected") << 3 << 2;
        QTest::newRow("more than fit") << 40 << 0;
        QTest::newRow("more than fit, one in the middle selected") << 40 << 20;
        QTest::newRow("more than fit, the last selected") << 40 << 39;
    }
    void drawnAsATabWidget()
    {
        QFETCH(int, tabs);
        QFETCH(int, current);
        Pair pair(tabs, 420);
        pair.theirs->setCurrentIndex(current);
        pair.ours->setCurrentIndex(current);
        QCOMPARE(pair.ours->currentIndex(), current);
        QCOMPARE(pair.ours->tabBar()->geometry(), pair.theirs->tabBar()->geometry());
        for (int i = 0; i < tabs; ++i) {
            QCOMPARE(pair.ours->tabBar()->tabRect(i), pair.theirs->tabBar()->tabRect(i));
        }
        const QString differs = pair.differs();
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // The scroll buttons, a click on a tab and the keys move both alike.
    void usedAsATabWidget()
    {
        Pair pair(40, 420);
        QTabBar* theirs = pair.theirs->tabBar();
        TabStrip* ours = pair.ours->tabBar();
        const auto button = [](QWidget* bar, const char* name) {
            return bar->findChild<QToolButton*>(QLatin1String(name));
        };
        for (int k = 0; k < 5; ++k) {
            QTest::mouseClick(button(theirs, "ScrollRightButton"), Qt::LeftButton);
            QTest::mouseClick(button(ours, "ScrollRightButton"), Qt::LeftButton);
        }
        QTest::mouseClick(button(theirs, "ScrollLeftButton"), Qt::LeftButton);
        QTest::mouseClick(button(ours, "ScrollLeftButton"), Qt::LeftButton);
        QString differs = pair.differs();
        QVERIFY2(differs.isEmpty(), qPrintable(differs));

        const QPoint at(200, theirs->height() / 2);
        QTest::mouseClick(theirs, Qt::LeftButton, {}, at);
        QTest::mouseClick(ours, Qt::LeftButton, {}, at);
        QVERIFY(ours->currentIndex() > 0);
        QCOMPARE(ours->currentIndex(), theirs->currentIndex());

        ours->setFocus();
        QTest::keyClick(ours, Qt::Key_Right);
        QCOMPARE(ours->currentIndex(), theirs->currentIndex() + 1);
        QTest::keyClick(ours, Qt::Key_Left);
        QTest::keyClick(ours, Qt::Key_Left);
        QCOMPARE(ours->currentIndex(), theirs->currentIndex() - 1);
        ours->setCurrentIndex(39);
        QTest::keyClick(ours, Qt::Key_Tab, Qt::ControlModifier); // round to the first
        QCOMPARE(ours->currentIndex(), 0);
        QTest::keyClick(ours, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(ours->currentIndex(), 39);
    }

    // A screen reader learns of the tabs what it learns of a tab bar's.
    void toldAsATabBar()
    {
        Pair pair(40, 420);
        pair.theirs->setCurrentIndex(3);
        pair.ours->setCurrentIndex(3);
        QAccessibleInterface* theirs = QAccessible::queryAccessibleInterface(pair.theirs->tabBar());
        QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(pair.ours->tabBar());
        QVERIFY(theirs && ours);
        QCOMPARE(ours->role(), theirs->role());
        QCOMPARE(ours->childCount(), theirs->childCount());
        for (int i = 0; i < pair.ours->count(); ++i) {
            QAccessibleInterface* a = theirs->child(i);
            QAccessibleInterface* b = ours->child(i);
            QVERIFY(a && b);
            QCOMPARE(b->role(), a->role());
            QCOMPARE(b->text(QAccessible::Name), a->text(QAccessible::Name));
            // The current tab is the focused one, as Qt 6.4 tells it; also
            // the selected one, as later Qt versions do.
            QCOMPARE(b->state().focused, a->state().focused);
            QCOMPARE(b->state().selected, i == 3);
            QCOMPARE(b->rect().size(), a->rect().size());
            QCOMPARE(ours->indexOfChild(b), i);
            QCOMPARE(b->parent(), ours);
        }
        const QRect second = ours->child(1)->rect();
        QCOMPARE(ours->childAt(second.center().x(), second.center().y()), ours->child(1));
        ours->child(5)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pair.ours->currentIndex(), 5);
    }

    // A caption's mnemonic selects its tab, as in a tab bar.
    void mnemonicSelectsTheTab()
    {
        QWidget host;
        TabFrame frame(&host);
        frame.setGeometry(10, 10, 420, 150);
        for (int i = 0; i < 5; ++i) {
            frame.addTab(caption(i)); // the fifth is "A&B5"
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::keyClick(&host, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(frame.currentIndex(), 4);
    }
};

QTEST_MAIN(TestTabStrip)
#include "test_tab_strip.moc"
