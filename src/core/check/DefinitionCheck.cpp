// MAIN.INI, checked key by key without stopping at the first problem.

#include "core/check/ControlCheck.h"
#include "core/check/LayoutCheck.h"
#include "core/check/MainIniChecker.h"
#include "core/check/ReportCheck.h"
#include "core/check/UnreadKeys.h"
#include "core/definition/ConditionDefaults.h"
#include "core/report/WorkbookPlan.h"
#include "core/definition/Conversions.h"
#include "core/settings/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace joken {
namespace {

using namespace joken::check;

void checkCaption(MainIniChecker& ini)
{
    if (ini.text(QStringLiteral("CAPTION"), QStringLiteral("CAPTION")).isEmpty()) {
        ini.add(Severity::Warning, "caption", QStringLiteral("CAPTION"), QStringLiteral("CAPTION"), {},
            QStringLiteral("画面のタイトルが空です。ブックのファイル名にも使われます。"),
            QStringLiteral("[CAPTION] に CAPTION=売上明細 のように書いてください。"));
    }
}

// One of [FORM] WIDTH and HEIGHT; with LAYOUT=AUTO it may be left out.
std::optional<float> checkFormLength(MainIniChecker& ini, bool width, bool autoLayout)
{
    const QString key = width ? QStringLiteral("WIDTH") : QStringLiteral("HEIGHT");
    const QString value = ini.text(QStringLiteral("FORM"), key);
    // With LAYOUT=AUTO only an empty length is passed over; one that is written is checked like
    // any other.
    if (autoLayout && value.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QString advice
        = QStringLiteral("画面の外側の%1を twip（1440 = 1 インチ、15 = 1 ピクセル）で書いてください。"
                         "例: %2")
              .arg(width ? QStringLiteral("幅") : QStringLiteral("高さ"),
                  width ? QStringLiteral("WIDTH=7905") : QStringLiteral("HEIGHT=5100"));
    try {
        const float length = toFloat(value);
        // Just a warning: the length is still returned, so the checks against the page run with
        // it.
        if (length < 1500) {
            ini.add(Severity::Warning, "form-size", QStringLiteral("FORM"), key, value,
                QStringLiteral("画面が小さすぎて条件が見えません。"), advice);
        }
        return length;
    } catch (const Error&) {
        ini.add(Severity::Error, "not-a-number", QStringLiteral("FORM"), key, value,
            value.trimmed().isEmpty() ? QStringLiteral("値が書かれていません。")
                                      : QStringLiteral("数値として読めません。"),
            advice);
        return std::nullopt;
    }
}

FormSize checkFormSize(MainIniChecker& ini)
{
    FormSize size;
    // The layout has to be read first, because it decides whether WIDTH and HEIGHT may be left
    // empty.
    size.autoLayout = checkLayout(ini);
    size.width = checkFormLength(ini, true, size.autoLayout);
    size.height = checkFormLength(ini, false, size.autoLayout);
    return size;
}

// [FORM] FISCAL_YEAR_MONTH, CLOSING_DAY and REMEMBER. Gives the calendar the
// controls' DEFAULT are checked with (a CLOSING_DAY written wrong is told
// here alone).
ReportCalendar checkCalendar(MainIniChecker& ini)
{
    const QString form = QStringLiteral("FORM");
    ReportCalendar calendar;
    const QString month = ini.text(form, QStringLiteral("FISCAL_YEAR_MONTH"));
    // When the month cannot be read, the calendar keeps the value it was created with, so the
    // DEFAULT checks can still go on.
    if (const std::optional<int> m = fiscalYearMonthOf(month)) {
        calendar.fiscalYearMonth = *m;
    } else {
        ini.add(Severity::Error, "fiscal-year-month", form, QStringLiteral("FISCAL_YEAR_MONTH"), month,
            QStringLiteral("期首の月として読めません。"),
            QStringLiteral("1 から 12 までの数を書いてください（書かなければ 4 月）。例: FISCAL_YEAR_MONTH=4"));
    }
    const QString closing = ini.text(form, QStringLiteral("CLOSING_DAY"));
    if (!closing.isEmpty()) {
        if (const std::optional<int> day = closingDayOf(closing)) {
            calendar.closingDay = *day;
        } else {
            // A day is set although the text was unreadable. A DEFAULT that depends on the closing
            // day is then checked as if there were one, and the same mistake is not told again at
            // each control.
            calendar.closingDay = 31;
            ini.add(Severity::Error, "closing-day", form, QStringLiteral("CLOSING_DAY"), closing,
                QStringLiteral("締め日として読めません。"),
                QStringLiteral("1 から 31 までの数か、月末締めなら 末 を書いてください。例: CLOSING_DAY=20"));
        }
    }
    const QString remember = ini.text(form, QStringLiteral("REMEMBER"));
    if (!rememberOf(remember)) {
        ini.add(Severity::Error, "remember", form, QStringLiteral("REMEMBER"), remember,
            QStringLiteral("REMEMBER は 1 か 0 です。"),
            QStringLiteral("前回の印刷の条件で画面を始めるなら REMEMBER=1 と書いてください。"));
    }
    return calendar;
}

// [TAB_COUNT] and a [TABn] for each tab it counts. Gives the count when it is one.
std::optional<int> checkTabs(MainIniChecker& ini)
{
    const std::optional<int> tabCount = ini.integer(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), 1,
        32767, QStringLiteral("タブの数。[TAB1]、[TAB2]… がそれぞれのタブです"));
    // Without a valid count the loop does not run, so no [TABn] is reported missing on the
    // strength of a wrong number.
    for (int n = 1; n <= tabCount.value_or(0); ++n) {
        const QString s = numbered("TAB", n);
        if (!ini.hasSection(s)) {
            ini.add(Severity::Warning, "tab-missing", s, QStringLiteral("CAPTION"), {},
                QStringLiteral("[%1] がありません。タブの見出しが空になります。").arg(s),
                QStringLiteral("[%1] を作り CAPTION=見出し を書いてください。").arg(s));
        }
    }
    return tabCount;
}

// [CONTROL_COUNT]. Gives the number of controls the window reads (a negative
// count reads as none), or nothing when it is no number.
std::optional<int> checkControlCount(MainIniChecker& ini)
{
    const std::optional<int> controlCount
        = ini.integer(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), -32768, 32767,
            QStringLiteral("条件のコントロールの数。[CONTROL1]、[CONTROL2]… がそれぞれです"));
    // The range above lets negative numbers through so that they get this message of their own;
    // the checks then go on with 0 controls.
    if (controlCount && *controlCount < 0) {
        ini.add(Severity::Warning, "number-range", QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"),
            QString::number(*controlCount), QStringLiteral("負の数は条件なしとして読まれます。"),
            QStringLiteral("0 から 32767 までの整数を書いてください。"));
        return 0;
    }
    if (controlCount && *controlCount == 0) {
        ini.add(Severity::Warning, "no-controls", QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"),
            QStringLiteral("0"), QStringLiteral("条件が 1 つもありません。"),
            QStringLiteral("[CONTROL1] から順に条件を書き、その数を COUNT に書いてください。"));
    }
    return controlCount;
}

// Last the loader itself, which the window uses: anything it refuses and
// the checks before missed is an error too.
void checkWithLoader(
    const QString& path, QList<CheckFinding>& findings, std::optional<ConditionDefinition>& definition)
{
    try {
        // Both loads must succeed before the definition is handed over. If the workbook plan is
        // refused, `definition` stays empty too.
        ConditionDefinition loaded = loadConditionDefinition(path);
        (void)loadWorkbookPlan(path, loaded);
        definition = std::move(loaded);
    } catch (const Error& e) {
        // The loader stops at its first problem, which may well be one already told in better
        // detail, so its refusal is added only when there is no error yet. Warnings do not count
        // here: a file with warnings alone that the loader refuses must still end up with an
        // error.
        const bool known = std::any_of(findings.begin(), findings.end(),
            [](const CheckFinding& f) { return f.severity == Severity::Error; });
        if (!known) {
            CheckFinding f;
            f.severity = Severity::Error;
            f.code = QStringLiteral("definition");
            f.place = e.place();
            f.message = e.description();
            findings << f;
        }
    }
}

CheckFinding unreadableFile(const QString& path, const FileReadResult& read)
{
    return CheckFinding { Severity::Error, QStringLiteral("file"), ErrorPlace { path, {}, {}, {} },
        describeReadFailure(read, path),
        QStringLiteral(
            "レポートフォルダーに MAIN.INI を置いてください（joken-batch --new で雛形を作れます）。") };
}

} // namespace

PageExtent pageExtentOf(float outerWidth, float outerHeight)
{
    // The window's frame, title, menu, toolbar, status bar, the tab strip's
    // captions and the page's own margins take this much of the outer size.
    PageExtent page;
    // A form of 7905 by 5100 gives a page of 7295 by 2845. Sizes smaller than the deduction give 0
    // instead of a negative extent: a height of 1500 would otherwise come to -755.
    page.width = std::max(0, static_cast<int>(std::lround(outerWidth)) - 610);
    page.height = std::max(0, static_cast<int>(std::lround(outerHeight)) - 2255);
    return page;
}

// Runs the separate checks in an order set by what they pass on: form size, calendar and the two
// counts feed the control checks, whose walk in turn feeds the overlap and key checks. The loader
// comes after them, so it can see whether an error was already told.
QList<CheckFinding> checkDefinitionFile(const QString& path, std::optional<ConditionDefinition>* definition)
{
    QList<CheckFinding> findings;
    const FileReadResult read = readRegularFile(path);
    if (read.status != FileReadResult::Status::Ok) {
        // An unreadable file brings this one finding and nothing else; `*definition` is then left
        // as the caller had it.
        findings << unreadableFile(path, read);
        return findings;
    }
    // The checker is given `findings` and adds to it, so the list that checkWithLoader looks
    // through already holds what the checks before it told.
    MainIniChecker ini(path, read.bytes, findings);
    checkCaption(ini);
    const FormSize form = checkFormSize(ini);
    const ReportCalendar calendar = checkCalendar(ini);
    const std::optional<int> tabCount = checkTabs(ini);
    const std::optional<int> controlCount = checkControlCount(ini);
    const ControlWalk controls = checkControls(ini, controlCount, tabCount, form, calendar);
    // With LAYOUT=AUTO the written positions are not the ones the controls end up at, so comparing
    // them would tell of overlaps that never appear.
    if (!form.autoLayout) {
        checkOverlaps(ini, controls.placed);
    }
    checkSections(ini, tabCount, controlCount);
    checkKeys(ini, controls.types);
    std::optional<ConditionDefinition> loaded;
    checkWithLoader(path, findings, loaded);
    // Placement can be checked only on a definition the loader accepted; after a refusal `loaded`
    // is empty and the step is left out.
    if (form.autoLayout && loaded) {
        // Where the window puts the controls is known once the file loads.
        checkPlacement(ini, *loaded, form);
    }
    // Moved out last, since the placement check still reads it. When the loader refused the file,
    // the caller's optional is emptied. A null pointer means the caller wants the findings alone.
    if (definition) {
        *definition = std::move(loaded);
    }
    return findings;
}

} // namespace joken
