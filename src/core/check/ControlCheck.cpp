/*
 * Checks the control sections of MAIN.INI and adds findings instead of stopping at the first
 * problem. checkControls walks from CONTROL1 up to the count; for a section that exists it checks
 * type, position and tab, then the keys of its kind, then DEFAULT, and last whether the box fits
 * the page. The walk it returns carries types and item counts by section name, and the boxes of
 * controls that stand on a tab; checkOverlaps compares those boxes in pairs. A value that cannot
 * be read travels on as an empty optional or as 0, so the later steps can still run or be skipped.
 */
#include "core/check/ControlCheck.h"

#include "core/definition/ConditionDefaults.h"
#include "core/definition/Conversions.h"
#include "core/definition/LabelWidth.h"

#include <algorithm>
#include <cmath>

namespace joken::check {
namespace {

const QStringList kTypeWords = { QStringLiteral("LABEL"), QStringLiteral("COMBO"), QStringLiteral("TEXT"),
    QStringLiteral("NUMBER"), QStringLiteral("DATE") };

// Heights of the fields on a page, in twips.
constexpr int kFieldHeight = 315;
constexpr int kLabelHeight = 195;
// A date control's width is fixed: checkControl uses this value and reads no WIDTH for it.
constexpr int kDateWidth = 975;

QString allowedTypes()
{
    return kTypeWords.join(QStringLiteral("、"));
}

// The k of every ITEM_TEXTk key a section holds, in ascending order.
QList<int> itemNumbers(const MainIniChecker& ini, const QString& section)
{
    QList<int> numbers;
    for (const auto& entry : ini.keys()) {
        const auto m = itemKeyPattern().match(entry.key);
        // Section names are compared without regard to case, and a number that turns up twice is
        // kept once.
        if (m.hasMatch() && entry.section.compare(section, Qt::CaseInsensitive) == 0
            && !numbers.contains(m.captured(1).toInt())) {
            numbers << m.captured(1).toInt();
        }
    }
    // checkItems relies on this order: it takes the last element as the highest number and the
    // last one within the count as the end of the written entries.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString itemKeys(const QList<int>& numbers)
{
    QStringList keys;
    for (const int k : numbers) {
        keys << numbered("ITEM_TEXT", k);
    }
    return keys.join(QStringLiteral("、"));
}

// What to write in a control's TAB, for the tabs there are.
QString tabAdvice(std::optional<int> tabCount)
{
    // While the tab count itself is not valid, no range can be named, so the advice sends the
    // reader to COUNT first.
    return tabCount
        ? (*tabCount == 1 ? QStringLiteral("TAB=1 を書いてください（タブは 1 つです）。")
                          : QStringLiteral("1 から %1 までのタブ番号を書いてください。").arg(*tabCount))
        : QStringLiteral("先に [TAB_COUNT] COUNT を正しくしてください。");
}

// Only a word that conditionKindOf does not know is looked at again, trimmed and in upper case. If
// "combo" is refused, for example, the advice is TYPE=COMBO; a word that matches nothing gets the
// list of all the types.
void checkControlType(MainIniChecker& ini, const QString& s, const QString& typeWord)
{
    if (conditionKindOf(typeWord) != ConditionKind::None) {
        return;
    }
    const QString upper = typeWord.trimmed().toUpper();
    const QString advice = kTypeWords.contains(upper)
        ? QStringLiteral("大文字で TYPE=%1 と書いてください。").arg(upper)
        : QStringLiteral("TYPE には %1 のどれかを書いてください。").arg(allowedTypes());
    ini.add(Severity::Warning, "control-type", s, QStringLiteral("TYPE"), typeWord,
        QStringLiteral("知らない種類です。この番号には何も作られず、クエリの ? も受け持ちません。"), advice);
}

// A control's TAB: a number, and for a control that exists one of the tabs
// (0 hides it). Gives the number when it is one.
std::optional<int> checkControlTab(
    MainIniChecker& ini, const QString& s, ConditionKind kind, std::optional<int> tabCount)
{
    const QString value = ini.text(s, QStringLiteral("TAB"));
    try {
        const int n = toInt16(value);
        // With 3 tabs, 4 and -1 are errors and 0 is a warning. Without a valid tab count the range
        // is not tested, but a 0 is still told. A control of unknown kind gets neither finding,
        // since nothing is created for it.
        if (kind != ConditionKind::None && tabCount && (n < 0 || n > *tabCount)) {
            ini.add(Severity::Error, "tab-number", s, QStringLiteral("TAB"), value,
                QStringLiteral("タブ %1 はありません。").arg(n), tabAdvice(tabCount));
        } else if (kind != ConditionKind::None && n == 0) {
            ini.add(Severity::Warning, "tab-hidden", s, QStringLiteral("TAB"), value,
                QStringLiteral("TAB=0 のコントロールは見えません（値はクエリに渡ります）。"),
                tabAdvice(tabCount));
        }
        // A number out of range is returned as well. checkControl leaves out those below 1, while
        // one above the tab count still goes on to the page and overlap checks.
        return n;
    } catch (const Error&) {
        // This is told for a control of unknown kind too, unlike the two findings above. toInt16
        // signals text it cannot read by throwing Error.
        ini.add(Severity::Error, "not-a-number", s, QStringLiteral("TAB"), value,
            value.trimmed().isEmpty() ? QStringLiteral("値が書かれていません。")
                                      : QStringLiteral("数値として読めません。"),
            tabAdvice(tabCount));
        return std::nullopt;
    }
}

// A label's caption. Gives the label's width.
int checkLabel(MainIniChecker& ini, const QString& s)
{
    const QString caption = ini.text(s, QStringLiteral("CAPTION"));
    if (caption.isEmpty()) {
        ini.add(Severity::Warning, "label-empty", s, QStringLiteral("CAPTION"), {},
            QStringLiteral("見出しが空です。"),
            QStringLiteral("CAPTION=開始日 のように見出しを書いてください。"));
    }
    return labelWidth(caption);
}

// A list's entries against its ITEM_COUNT: entries it leaves out, and
// entries it counts that are not written, each with the count to write.
void checkItems(MainIniChecker& ini, const QString& section, const QString& countText,
    std::optional<int> count, const QList<int>& present)
{
    // Without a valid count this is 0: entries numbered from 1 then all fall beyond it, and none
    // can be missing.
    const int counted = count.value_or(0);
    QList<int> beyond;
    QList<int> missing;
    int lastWithin = 0; // the last entry written within the count
    for (const int k : present) {
        if (k > counted) {
            beyond << k;
        } else {
            lastWithin = k;
        }
    }
    // With ITEM_COUNT=5 and entries 1, 2 and 7 written, beyond is {7}, missing becomes {3, 4, 5}
    // and lastWithin is 2.
    for (int k = 1; k <= counted; ++k) {
        if (!present.contains(k)) {
            missing << k;
        }
    }
    if (!beyond.isEmpty()) {
        // The highest number is the count that would take in all the entries; the numbers arrive
        // sorted.
        const int needed = beyond.last();
        ini.add(Severity::Warning, "item-beyond-count", section, QStringLiteral("ITEM_COUNT"), countText,
            count ? QStringLiteral("%1 は ITEM_COUNT=%2 を超える番号なので一覧に出ません。")
                        .arg(itemKeys(beyond))
                        .arg(counted)
                  : QStringLiteral("ITEM_COUNT が正しくないので %1 は一覧に出ません。").arg(itemKeys(beyond)),
            QStringLiteral("ITEM_TEXT%1 まで一覧に出すなら ITEM_COUNT=%1 と書いてください"
                           "（使わない項目なら、その行を消してください）。")
                .arg(needed));
    }
    if (!missing.isEmpty()) {
        const bool onlyAtTheEnd = missing.first() > lastWithin;
        QString advice = QStringLiteral("%1 を書いてください").arg(itemKeys(missing));
        // Lowering the count is offered only when the gap is at the end: with ITEM_COUNT=4 and
        // entries 1 and 2, the advice may say ITEM_COUNT=2. With entries 1 and 3 it would lose
        // entry 3, as missing starts at 2 and lastWithin is 3. When entries lie beyond the count,
        // the finding above already proposes raising it, and the two would contradict each other.
        if (onlyAtTheEnd && lastWithin >= 1 && beyond.isEmpty()) {
            advice = QStringLiteral("%1 を書くか、ITEM_COUNT=%2 と書いてください")
                         .arg(itemKeys(missing))
                         .arg(lastWithin);
        }
        ini.add(Severity::Warning, "item-missing", section, QStringLiteral("ITEM_COUNT"), countText,
            QStringLiteral("ITEM_COUNT=%1 ですが %2 がありません。一覧に空の項目が %3 つできます。")
                .arg(counted)
                .arg(itemKeys(missing))
                .arg(missing.size()),
            advice + QStringLiteral("（ITEM_TEXT1 から ITEM_TEXT%1 までが一覧の項目です）。").arg(counted));
    }
}

// A width of 0 leaves nothing to see.
void checkVisibleWidth(
    MainIniChecker& ini, const QString& s, int width, const QString& message, const QString& advice)
{
    // The callers also pass 0 when WIDTH gave no usable number.
    if (width == 0) {
        ini.add(Severity::Warning, "zero-width", s, QStringLiteral("WIDTH"),
            ini.text(s, QStringLiteral("WIDTH")), message, advice);
    }
}

// What a list's keys give the later checks.
struct ListShape
{
    int width = 0;
    int itemCount = 0; // as the loader reads it; 0 where ITEM_COUNT is no count
};

ListShape checkList(MainIniChecker& ini, const QString& s)
{
    ListShape list;
    list.width = ini.integer(s, QStringLiteral("WIDTH"), 0, 32767, QStringLiteral("幅、twip")).value_or(0);
    const QString countText = ini.text(s, QStringLiteral("ITEM_COUNT"));
    // The whole 16-bit range is let through, so that 0 and negative counts reach the more telling
    // message about an empty list below.
    std::optional<int> count = ini.integer(s, QStringLiteral("ITEM_COUNT"), -32768, 32767,
        QStringLiteral("一覧の項目の数。ITEM_TEXT1、ITEM_TEXT2… がそれぞれの項目です"));
    if (count && *count < 1) {
        ini.add(Severity::Error, "list-empty", s, QStringLiteral("ITEM_COUNT"), countText,
            QStringLiteral("一覧に項目がありません。画面を作れません。"),
            QStringLiteral("ITEM_COUNT=1 以上にし、ITEM_TEXT1=項目 から順に項目を書いてください。"));
        // Dropped after being told, so checkItems words its finding for an invalid count and
        // itemCount becomes 0, which in turn keeps checkDefault from judging a DEFAULT against
        // this list.
        count.reset();
    }
    list.itemCount = count.value_or(0);
    checkItems(ini, s, countText, count, itemNumbers(ini, s));
    checkVisibleWidth(ini, s, list.width, QStringLiteral("幅が 0 で、一覧が見えません。"),
        QStringLiteral("WIDTH=1815 のように twip で幅を書いてください。"));
    return list;
}

// A text or number field's keys. Gives its width.
int checkInputField(MainIniChecker& ini, const QString& s)
{
    const int width
        = ini.integer(s, QStringLiteral("WIDTH"), 0, 32767, QStringLiteral("幅、twip")).value_or(0);
    // The result is not needed here; the call is made for the finding it may add. checkDefault
    // reads MAXLENGTH again for itself.
    ini.integer(s, QStringLiteral("MAXLENGTH"), 0, 32767, QStringLiteral("入力できる文字数。0 は制限なし"));
    checkVisibleWidth(ini, s, width, QStringLiteral("幅が 0 で、入力欄が見えません。"),
        QStringLiteral("WIDTH=1995 のように twip で幅を書いてください。"));
    return width;
}

// A control's DEFAULT: a value it can start with.
void checkDefault(MainIniChecker& ini, const QString& s, ConditionKind kind, int itemCount,
    const ReportCalendar& calendar)
{
    // Only the parts of the control that bear on its starting value are filled in.
    // defaultValueRefusal judges them, and the text it returns becomes the advice; an empty text
    // means the value is accepted.
    ConditionControlDefinition c;
    c.kind = kind;
    c.defaultValue = ini.text(s, QStringLiteral("DEFAULT"));
    c.hasDefault = !c.defaultValue.isEmpty();
    // Labels and unknown kinds have no starting value to judge, and an empty DEFAULT counts as
    // none given.
    if (!c.hasDefault || kind == ConditionKind::Label || kind == ConditionKind::None) {
        return;
    }
    for (int k = 1; k <= itemCount; ++k) {
        c.items << ini.text(s, numbered("ITEM_TEXT", k));
    }
    try {
        // A negative MAXLENGTH is taken as 0, which stands for no limit.
        c.maxLength = kind == ConditionKind::Text || kind == ConditionKind::Number
            ? std::max<qint16>(0, toInt16(ini.text(s, QStringLiteral("MAXLENGTH"))))
            : 0;
    } catch (const Error&) {
        c.maxLength = 0; // told at MAXLENGTH
    }
    // Against an empty list the DEFAULT could only bring a second finding for the same cause.
    if (kind == ConditionKind::Combo && itemCount == 0) {
        return; // the list itself is told
    }
    if (const QString refusal = defaultValueRefusal(c, calendar); !refusal.isEmpty()) {
        ini.add(Severity::Error, kind == ConditionKind::Date ? "date-default" : "default-value", s,
            QStringLiteral("DEFAULT"), c.defaultValue,
            QStringLiteral("最初の値にできません。"), refusal);
    }
}

// A control placed beyond the page's edges is cut off.
void checkOnPage(MainIniChecker& ini, const QString& s, const Box& box, const FormSize& form)
{
    // The caller tests form.known() first, because form.width and form.height are dereferenced
    // below. The branches exclude each other, so a control gets at most one finding here: the top
    // or left edge comes first, then the right edge, then the bottom.
    const PageExtent page = form.page();
    if (box.top < 0 || box.left < 0) {
        ini.add(Severity::Warning, "outside-page", s,
            box.top < 0 ? QStringLiteral("TOP") : QStringLiteral("LEFT"),
            QString::number(box.top < 0 ? box.top : box.left),
            QStringLiteral("ページの外（上か左）にはみ出します。"),
            QStringLiteral("0 以上の位置を書いてください。"));
    } else if (box.left + box.width > page.width) {
        // Both ways out are worked out. On a page 7295 wide in a form of WIDTH 7905, a control at
        // LEFT=6000 with width 1815 ends at 7815, which is 520 too far: LEFT may be at most 7295 -
        // 1815 = 5480, or the form must be at least 7905 + 520 = 8425 wide.
        ini.add(Severity::Warning, "outside-page", s, QStringLiteral("LEFT"), QString::number(box.left),
            QStringLiteral("右端（LEFT + 幅 = %1 twip）がページの幅（約 %2 twip）を超え、切れて見えます。")
                .arg(box.left + box.width)
                .arg(page.width),
            QStringLiteral("LEFT を %1 以下にするか、[FORM] WIDTH を %2 以上にしてください。")
                .arg(std::max(0, page.width - box.width))
                .arg(static_cast<int>(std::lround(*form.width)) + (box.left + box.width - page.width)));
    } else if (box.top + kFieldHeight > page.height) {
        ini.add(Severity::Warning, "outside-page", s, QStringLiteral("TOP"), QString::number(box.top),
            QStringLiteral("下端（TOP + 高さ = %1 twip）がページの高さ（約 %2 twip）を超え、切れて見えます。")
                .arg(box.top + kFieldHeight)
                .arg(page.height),
            QStringLiteral("TOP を %1 以下にするか、[FORM] HEIGHT を %2 以上にしてください。")
                .arg(std::max(0, page.height - kFieldHeight))
                .arg(static_cast<int>(std::lround(*form.height)) + (box.top + kFieldHeight - page.height)));
    }
}

// [CONTROLi], which exists. Records its TYPE and item count, and its box
// when it stands on a page.
void checkControl(MainIniChecker& ini, int i, std::optional<int> tabCount, const FormSize& form,
    const ReportCalendar& calendar, ControlWalk& walk)
{
    const QString s = numbered("CONTROL", i);
    const QString typeWord = ini.text(s, QStringLiteral("TYPE"));
    const ConditionKind kind = conditionKindOf(typeWord);
    checkControlType(ini, s, typeWord);
    const std::optional<int> top = ini.integer(
        s, QStringLiteral("TOP"), -32768, 32767, QStringLiteral("ページの上端からの位置、twip"));
    const std::optional<int> left = ini.integer(
        s, QStringLiteral("LEFT"), -32768, 32767, QStringLiteral("ページの左端からの位置、twip"));
    const std::optional<int> tab = checkControlTab(ini, s, kind, tabCount);

    int width = 0;
    int itemCount = 0;
    switch (kind) {
    case ConditionKind::Label:
        width = checkLabel(ini, s);
        break;
    case ConditionKind::Combo: {
        const ListShape list = checkList(ini, s);
        width = list.width;
        itemCount = list.itemCount;
        break;
    }
    case ConditionKind::Text:
    case ConditionKind::Number:
        width = checkInputField(ini, s);
        break;
    case ConditionKind::Date:
        width = kDateWidth;
        break;
    case ConditionKind::None:
        break;
    }
    checkDefault(ini, s, kind, itemCount, calendar);
    // Recorded before the return below, so that a control without a usable place still has its
    // type and item count in the walk. The name is stored in upper case, so a lookup must use
    // upper case too.
    walk.types.insert(s.toUpper(), { typeWord, itemCount });
    // Only a control of known kind with a readable position and a tab from 1 up gets a box. One
    // with TAB=0 is hidden and can neither be cut off nor cover another.
    if (kind == ConditionKind::None || !top || !left || !tab || *tab < 1) {
        return;
    }
    const bool label = kind == ConditionKind::Label;
    const Box box { i, *tab, *left, *top, width, label ? kLabelHeight : kFieldHeight, label };
    walk.placed.append(box);
    // Without a known form size there is no page to measure against; the box is kept all the same,
    // as overlaps do not depend on the size.
    if (form.known()) {
        checkOnPage(ini, s, box, form);
    }
}

} // namespace

ControlWalk checkControls(MainIniChecker& ini, std::optional<int> controlCount, std::optional<int> tabCount,
    const FormSize& form, const ReportCalendar& calendar)
{
    ControlWalk walk;
    // An invalid control count is read as 0, so no section is looked for.
    for (int i = 1; i <= controlCount.value_or(0); ++i) {
        const QString s = numbered("CONTROL", i);
        // A section that is not there is told once and skipped. Its keys would otherwise bring a
        // row of findings about empty values, and it gets no entry in the walk.
        if (!ini.hasSection(s)) {
            ini.add(Severity::Error, "control-missing", s, QStringLiteral("TYPE"), {},
                QStringLiteral("[%1] がありません（[CONTROL_COUNT] COUNT=%2）。").arg(s).arg(*controlCount),
                QStringLiteral("[%1] を書くか、COUNT を減らしてください。").arg(s));
            continue;
        }
        checkControl(ini, i, tabCount, form, calendar, walk);
    }
    return walk;
}

// Compares each pair of boxes once, by starting the inner loop after the outer index. The order of
// `placed` decides which control is named first in a message.
void checkOverlaps(MainIniChecker& ini, const QList<Box>& placed)
{
    // Past this many, one more finding says how the rest can be found: a
    // generated MAIN.INI may overlap on every line, and the window runs this
    // check whenever it opens.
    constexpr int kMostOverlaps = 100;
    int overlaps = 0;
    for (qsizetype a = 0; a < placed.size(); ++a) {
        for (qsizetype b = a + 1; b < placed.size(); ++b) {
            const Box& first = placed[a];
            const Box& second = placed[b];
            // Pages do not share space, so only boxes on the same tab can collide. A control of
            // width 0 shows nothing and covers nothing.
            if (first.tab != second.tab || first.width == 0 || second.width == 0) {
                continue;
            }
            // Being clear of each other along one axis is enough. Boxes that merely touch are
            // apart: one that ends at 2000 and one that starts at 2000 do not overlap.
            const bool apart = first.left + first.width <= second.left
                || second.left + second.width <= first.left || first.top + first.height <= second.top
                || second.top + second.height <= first.top;
            if (apart) {
                continue;
            }
            // The count goes up before the test, so 100 pairs are told in full and the 101st
            // brings the closing finding and ends the check.
            if (++overlaps > kMostOverlaps) {
                ini.add(Severity::Warning, "overlap", QString(), QString(), QString(),
                    QStringLiteral("ほかにも重なるコントロールがあります（%1 組より後は省きました）。").arg(kMostOverlaps),
                    QStringLiteral("上の重なりを直してから、もう一度確かめてください。"));
                return;
            }
            // The control further right is the one told to move. When both have the same LEFT, the
            // one earlier in the list counts as the left one and the later one moves.
            const Box& left = first.left <= second.left ? first : second;
            const Box& right = first.left <= second.left ? second : first;
            // The proposed LEFT is the left control's right edge plus a gap of 60 twips: beside a
            // date at LEFT=120 with width 975 it is 120 + 975 + 60 = 1155.
            ini.add(Severity::Warning, "overlap", numbered("CONTROL", right.index), QStringLiteral("LEFT"),
                QString::number(right.left),
                QStringLiteral("[CONTROL%1] と [CONTROL%2] がタブ %3 で重なります%4。")
                    .arg(first.index)
                    .arg(second.index)
                    .arg(first.tab)
                    .arg(left.label ? QStringLiteral("（ラベルの文字の幅は約 %1 twip）").arg(left.width)
                                    : QString()),
                QStringLiteral("[CONTROL%1] の LEFT を %2 以上にするか、TOP をずらしてください。")
                    .arg(right.index)
                    .arg(left.left + left.width + 60));
        }
    }
}

} // namespace joken::check
