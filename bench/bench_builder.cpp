// How the condition window's build grows with the number of controls.
//
// Prints, for each size, the time to load the controls onto a form and show
// it once (widgets only, from a definition in memory), the time to read the
// same definition from MAIN.INI, and as the baseline the time to make as
// many bare line edits on one widget. A ratio that stays flat as the size
// grows is linear growth.

#include "app/conditions/ConditionForm.h"
#include "core/definition/ConditionDefinition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <memory>

using namespace joken;

namespace {

ConditionDefinition definition(int controls, int tabs)
{
    ConditionDefinition d;
    d.caption = QStringLiteral("bench");
    d.height = 6000;
    d.width = 9000;
    d.tabCount = static_cast<qint16>(tabs);
    for (int n = 1; n <= tabs; ++n) {
        d.tabCaptions << QStringLiteral("タブ%1").arg(n);
    }
    d.controlCount = static_cast<qint16>(controls);
    static const ConditionKind kinds[] = { ConditionKind::Label, ConditionKind::Combo, ConditionKind::Text,
        ConditionKind::Number, ConditionKind::Date };
    static const char* words[] = { "LABEL", "COMBO", "TEXT", "NUMBER", "DATE" };
    for (int i = 1; i <= controls; ++i) {
        ConditionControlDefinition c;
        c.index = i;
        c.kind = kinds[i % 5];
        c.typeWord = QLatin1String(words[i % 5]);
        c.top = static_cast<qint16>((i % 40) * 300);
        c.left = 360;
        c.tab = static_cast<qint16>(1 + i % tabs);
        c.caption = QStringLiteral("ラベル");
        c.width = 1500;
        c.items = { QStringLiteral("A"), QStringLiteral("B") };
        d.controls << c;
    }
    return d;
}

QString mainIni(const ConditionDefinition& d)
{
    QString s;
    QTextStream out(&s);
    out << "[CAPTION]\nCAPTION=bench\n[FORM]\nHEIGHT=6000\nWIDTH=9000\n[TAB_COUNT]\nCOUNT=" << d.tabCount
        << "\n";
    for (int n = 1; n <= d.tabCount; ++n) {
        out << "[TAB" << n << "]\nCAPTION=" << d.tabCaptions[n - 1] << "\n";
    }
    out << "[CONTROL_COUNT]\nCOUNT=" << d.controlCount << "\n";
    for (const auto& c : d.controls) {
        out << "[CONTROL" << c.index << "]\nTYPE=" << c.typeWord << "\nTOP=" << c.top << "\nLEFT=" << c.left
            << "\nTAB=" << c.tab << "\nCAPTION=" << c.caption << "\nWIDTH=" << c.width
            << "\nMAXLENGTH=10\nITEM_COUNT=2\nITEM_TEXT1=A\nITEM_TEXT2=B\n";
    }
    return s;
}

double msLoadingWidgets(const ConditionDefinition& d)
{
    QWidget client;
    ConditionForm form(&client);
    QElapsedTimer t;
    t.start();
    form.removeAllTabs();
    for (int n = 1; n <= d.tabCount; ++n) {
        form.addTab(n, d.tabCaptions[n - 1]);
    }
    for (const auto& c : d.controls) {
        form.loadControl(c, QStringLiteral("20260101"));
    }
    form.showSelectedTab();
    // Shown and drawn once: the tab captions are measured then.
    client.resize(900, 600);
    client.show();
    client.grab();
    return t.nsecsElapsed() / 1e6;
}

double msBareLineEdits(int count)
{
    QWidget parent;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        auto* e = new QLineEdit(&parent);
        e->setGeometry(24, (i % 40) * 20, 100, 19);
        e->setText(QStringLiteral("0"));
    }
    return t.nsecsElapsed() / 1e6;
}

double msReadingMainIni(const ConditionDefinition& d)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MAIN.INI"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return -1;
    }
    f.write(mainIni(d).toUtf8());
    f.close();
    QElapsedTimer t;
    t.start();
    loadConditionDefinition(path);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

// The sizes from a comma-separated option value ("1000,8000").
QList<int> sizes(const QStringList& args, const QString& option, QList<int> fallback)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size()) {
        return fallback;
    }
    QList<int> out;
    for (const QString& n : args.at(at + 1).split(QLatin1Char(','))) {
        out << n.toInt();
    }
    return out;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    std::printf("%8s %6s %12s %12s %10s %12s\n", "controls", "tabs", "widgets ms", "baseline ms", "ratio",
        "MAIN.INI ms");
    for (int controls : sizes(args, QStringLiteral("--controls"), { 250, 1000, 4000, 16000, 32767 })) {
        const ConditionDefinition d = definition(controls, 3);
        const double widgets = msLoadingWidgets(d);
        const double baseline = msBareLineEdits(controls);
        // MAIN.INI is read once per build and each section is found through
        // an index, so reading grows linearly too.
        const double reading = msReadingMainIni(d);
        std::printf("%8d %6d %12.1f %12.1f %10.2f %12.1f\n", controls, 3, widgets, baseline,
            widgets / baseline, reading);
    }
    // Tabs: a ratio that stays flat from 1,000 to 32,767 tabs is linear growth.
    for (int tabs : sizes(args, QStringLiteral("--tabs"), { 1000, 8000, 32767 })) {
        const ConditionDefinition d = definition(0, tabs);
        const double widgets = msLoadingWidgets(d);
        const double baseline = msBareLineEdits(tabs);
        std::printf(
            "%8d %6d %12.1f %12.1f %10.2f %12s\n", 0, tabs, widgets, baseline, widgets / baseline, "-");
        std::fflush(stdout);
    }
    return 0;
}
