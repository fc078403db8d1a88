// MAIN.INI, checked key by key without stopping at the first problem.

#include "core/check/ReportCheck.h"
#include "core/definition/Conversions.h"
#include "core/definition/LabelWidth.h"
#include "core/settings/ProfileDocument.h"
#include "core/settings/RegularFile.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace joken {
namespace {

using Severity = CheckFinding::Severity;

const QStringList kTypeWords = { QStringLiteral("LABEL"), QStringLiteral("COMBO"), QStringLiteral("TEXT"),
    QStringLiteral("NUMBER"), QStringLiteral("DATE") };

// Heights of the fields on a page, in twips.
constexpr int kFieldHeight = 315;
constexpr int kLabelHeight = 195;
constexpr int kDateWidth = 975;

QString allowedTypes()
{
    return kTypeWords.join(QStringLiteral("、"));
}

// The file as the window reads it, and the findings about it.
class Checker
{
public:
    Checker(const QString& path, const QByteArray& bytes, QList<CheckFinding>& findings)
        : m_path(path)
        , m_document(bytes)
        , m_sections(m_document.sectionNames())
        , m_keys(m_document.keyLines())
        , m_findings(findings)
    {
    }

    QString text(const QString& section, const QString& key) const { return m_document.value(section, key); }
    // The sections and keys the file really holds, in file order (names as
    // written), for keys nobody reads and sections nobody uses.
    const QStringList& sections() const { return m_sections; }
    const QList<ProfileDocument::KeyLine>& keys() const { return m_keys; }
    bool hasSection(const QString& section) const
    {
        return m_sections.contains(section, Qt::CaseInsensitive);
    }

    void add(Severity severity, const char* code, const QString& section, const QString& key,
        const QString& value, const QString& message, const QString& advice)
    {
        m_findings << CheckFinding { severity, QLatin1String(code),
            ErrorPlace { m_path, section, key, value }, message, advice };
    }

    // A whole number from `low` to `high`. Reports and gives nullopt when it is not.
    std::optional<int> integer(const QString& section, const QString& key, int low, int high,
        const QString& meaning, Severity severity = Severity::Error)
    {
        const QString value = text(section, key);
        const QString range
            = QStringLiteral("%1 から %2 までの整数を書いてください（%3）。").arg(low).arg(high).arg(meaning);
        if (value.trimmed().isEmpty()) {
            add(severity, "missing-number", section, key, value, QStringLiteral("値が書かれていません。"),
                range);
            return std::nullopt;
        }
        qint16 n = 0;
        try {
            n = CInt(value);
        } catch (const Error& e) {
            add(severity, e.kind() == ErrorKind::Overflow ? "number-range" : "not-a-number", section, key,
                value,
                e.kind() == ErrorKind::Overflow ? QStringLiteral("数値が大きすぎます。")
                                                : QStringLiteral("数値として読めません。"),
                range);
            return std::nullopt;
        }
        if (n < low || n > high) {
            add(severity, "number-range", section, key, value, QStringLiteral("範囲の外の値です。"), range);
            return std::nullopt;
        }
        return n;
    }

private:
    QString m_path;
    ProfileDocument m_document;
    QStringList m_sections;
    QList<ProfileDocument::KeyLine> m_keys;
    QList<CheckFinding>& m_findings;
};

QString numbered(const char* word, int n)
{
    return QLatin1String(word) + QString::number(n);
}

bool isFixedSection(const QString& upper)
{
    return upper == QLatin1String("CAPTION") || upper == QLatin1String("FORM")
        || upper == QLatin1String("TAB_COUNT") || upper == QLatin1String("CONTROL_COUNT");
}

const QRegularExpression& numberedSectionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(TAB|CONTROL)(\\d+)$"));
    return pattern;
}

// The keys each kind of section may hold.
QSet<QString> knownKeys(const QString& sectionUpper, const QString& typeWord, int itemCount)
{
    if (sectionUpper == QLatin1String("CAPTION")) {
        return { QStringLiteral("CAPTION") };
    }
    if (sectionUpper == QLatin1String("FORM")) {
        return { QStringLiteral("HEIGHT"), QStringLiteral("WIDTH") };
    }
    if (sectionUpper == QLatin1String("TAB_COUNT") || sectionUpper == QLatin1String("CONTROL_COUNT")) {
        return { QStringLiteral("COUNT") };
    }
    if (sectionUpper.startsWith(QLatin1String("TAB"))) {
        return { QStringLiteral("CAPTION") };
    }
    QSet<QString> keys
        = { QStringLiteral("TYPE"), QStringLiteral("TOP"), QStringLiteral("LEFT"), QStringLiteral("TAB") };
    const ConditionKind kind = conditionKindOf(typeWord);
    if (kind == ConditionKind::Label) {
        keys << QStringLiteral("CAPTION");
    } else if (kind == ConditionKind::Combo) {
        keys << QStringLiteral("WIDTH") << QStringLiteral("ITEM_COUNT");
        for (int k = 1; k <= itemCount; ++k) {
            keys << numbered("ITEM_TEXT", k);
        }
    } else if (kind == ConditionKind::Text || kind == ConditionKind::Number) {
        keys << QStringLiteral("WIDTH") << QStringLiteral("MAXLENGTH");
    }
    return keys;
}

QString keyList(const QSet<QString>& keys)
{
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list.join(QStringLiteral("、"));
}

// The k of every ITEM_TEXTk key a section holds (k from 1, as the loader
// reads them), in ascending order.
const QRegularExpression& itemKeyPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^ITEM_TEXT([1-9][0-9]{0,4})$"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QList<int> itemNumbers(const Checker& ini, const QString& section)
{
    QList<int> numbers;
    for (const auto& entry : ini.keys()) {
        const auto m = itemKeyPattern().match(entry.key);
        if (m.hasMatch() && entry.section.compare(section, Qt::CaseInsensitive) == 0
            && !numbers.contains(m.captured(1).toInt())) {
            numbers << m.captured(1).toInt();
        }
    }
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

// The window's outer size as [FORM] gives it; nothing where it is no number.
struct FormSize
{
    std::optional<float> width;
    std::optional<float> height;

    bool known() const { return width && height; }
    PageExtent page() const { return known() ? PageExtentOf(*width, *height) : PageExtent {}; }
};

// A control as it stands on its page, for the overlap check.
struct Box
{
    int index, tab, left, top, width, height;
    bool label;
};

// What the walk over the controls hands to the later checks.
struct ControlWalk
{
    QHash<QString, std::pair<QString, int>> types; // section (upper case) -> TYPE, ITEM_COUNT
    QList<Box> placed;
};

void checkCaption(Checker& ini)
{
    if (ini.text(QStringLiteral("CAPTION"), QStringLiteral("CAPTION")).isEmpty()) {
        ini.add(Severity::Warning, "caption", QStringLiteral("CAPTION"), QStringLiteral("CAPTION"), {},
            QStringLiteral("画面のタイトルが空です。ブックのファイル名にも使われます。"),
            QStringLiteral("[CAPTION] に CAPTION=売上明細 のように書いてください。"));
    }
}

// One of [FORM] WIDTH and HEIGHT.
std::optional<float> checkFormLength(Checker& ini, bool width)
{
    const QString key = width ? QStringLiteral("WIDTH") : QStringLiteral("HEIGHT");
    const QString value = ini.text(QStringLiteral("FORM"), key);
    const QString advice
        = QStringLiteral("画面の外側の%1を twip（1440 = 1 インチ、15 = 1 ピクセル）で書いてください。"
                         "例: %2")
              .arg(width ? QStringLiteral("幅") : QStringLiteral("高さ"),
                  width ? QStringLiteral("WIDTH=7905") : QStringLiteral("HEIGHT=5100"));
    try {
        const float length = CSng(value);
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

FormSize checkFormSize(Checker& ini)
{
    FormSize size;
    size.width = checkFormLength(ini, true);
    size.height = checkFormLength(ini, false);
    return size;
}

// [TAB_COUNT] and a [TABn] for each tab it counts. Gives the count when it is one.
std::optional<int> checkTabs(Checker& ini)
{
    const std::optional<int> tabCount = ini.integer(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), 1,
        32767, QStringLiteral("タブの数。[TAB1]、[TAB2]… がそれぞれのタブです"));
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
std::optional<int> checkControlCount(Checker& ini)
{
    const std::optional<int> controlCount
        = ini.integer(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"), -32768, 32767,
            QStringLiteral("条件のコントロールの数。[CONTROL1]、[CONTROL2]… がそれぞれです"));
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

// What to write in a control's TAB, for the tabs there are.
QString tabAdvice(std::optional<int> tabCount)
{
    return tabCount
        ? (*tabCount == 1 ? QStringLiteral("TAB=1 を書いてください（タブは 1 つです）。")
                          : QStringLiteral("1 から %1 までのタブ番号を書いてください。").arg(*tabCount))
        : QStringLiteral("先に [TAB_COUNT] COUNT を正しくしてください。");
}

void checkControlType(Checker& ini, const QString& s, const QString& typeWord)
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
    Checker& ini, const QString& s, ConditionKind kind, std::optional<int> tabCount)
{
    const QString value = ini.text(s, QStringLiteral("TAB"));
    try {
        const int n = CInt(value);
        if (kind != ConditionKind::None && tabCount && (n < 0 || n > *tabCount)) {
            ini.add(Severity::Error, "tab-number", s, QStringLiteral("TAB"), value,
                QStringLiteral("タブ %1 はありません。").arg(n), tabAdvice(tabCount));
        } else if (kind != ConditionKind::None && n == 0) {
            ini.add(Severity::Warning, "tab-hidden", s, QStringLiteral("TAB"), value,
                QStringLiteral("TAB=0 のコントロールは見えません（値はクエリに渡ります）。"),
                tabAdvice(tabCount));
        }
        return n;
    } catch (const Error&) {
        ini.add(Severity::Error, "not-a-number", s, QStringLiteral("TAB"), value,
            value.trimmed().isEmpty() ? QStringLiteral("値が書かれていません。")
                                      : QStringLiteral("数値として読めません。"),
            tabAdvice(tabCount));
        return std::nullopt;
    }
}

// A label's caption. Gives the label's width.
int checkLabel(Checker& ini, const QString& s)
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
void checkItems(Checker& ini, const QString& section, const QString& countText, std::optional<int> count,
    const QList<int>& present)
{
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
    for (int k = 1; k <= counted; ++k) {
        if (!present.contains(k)) {
            missing << k;
        }
    }
    if (!beyond.isEmpty()) {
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
    Checker& ini, const QString& s, int width, const QString& message, const QString& advice)
{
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

ListShape checkList(Checker& ini, const QString& s)
{
    ListShape list;
    list.width = ini.integer(s, QStringLiteral("WIDTH"), 0, 32767, QStringLiteral("幅、twip")).value_or(0);
    const QString countText = ini.text(s, QStringLiteral("ITEM_COUNT"));
    std::optional<int> count = ini.integer(s, QStringLiteral("ITEM_COUNT"), -32768, 32767,
        QStringLiteral("一覧の項目の数。ITEM_TEXT1、ITEM_TEXT2… がそれぞれの項目です"));
    if (count && *count < 1) {
        ini.add(Severity::Error, "list-empty", s, QStringLiteral("ITEM_COUNT"), countText,
            QStringLiteral("一覧に項目がありません。画面を作れません。"),
            QStringLiteral("ITEM_COUNT=1 以上にし、ITEM_TEXT1=項目 から順に項目を書いてください。"));
        count.reset();
    }
    list.itemCount = count.value_or(0);
    checkItems(ini, s, countText, count, itemNumbers(ini, s));
    checkVisibleWidth(ini, s, list.width, QStringLiteral("幅が 0 で、一覧が見えません。"),
        QStringLiteral("WIDTH=1815 のように twip で幅を書いてください。"));
    return list;
}

// A text or number field's keys. Gives its width.
int checkInputField(Checker& ini, const QString& s)
{
    const int width
        = ini.integer(s, QStringLiteral("WIDTH"), 0, 32767, QStringLiteral("幅、twip")).value_or(0);
    ini.integer(s, QStringLiteral("MAXLENGTH"), 0, 32767, QStringLiteral("入力できる文字数。0 は制限なし"));
    checkVisibleWidth(ini, s, width, QStringLiteral("幅が 0 で、入力欄が見えません。"),
        QStringLiteral("WIDTH=1995 のように twip で幅を書いてください。"));
    return width;
}

// A control placed beyond the page's edges is cut off.
void checkOnPage(Checker& ini, const QString& s, const Box& box, const FormSize& form)
{
    const PageExtent page = form.page();
    if (box.top < 0 || box.left < 0) {
        ini.add(Severity::Warning, "outside-page", s,
            box.top < 0 ? QStringLiteral("TOP") : QStringLiteral("LEFT"),
            QString::number(box.top < 0 ? box.top : box.left),
            QStringLiteral("ページの外（上か左）にはみ出します。"),
            QStringLiteral("0 以上の位置を書いてください。"));
    } else if (box.left + box.width > page.width) {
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
void checkControl(Checker& ini, int i, std::optional<int> tabCount, const FormSize& form, ControlWalk& walk)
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
    walk.types.insert(s.toUpper(), { typeWord, itemCount });
    if (kind == ConditionKind::None || !top || !left || !tab || *tab < 1) {
        return;
    }
    const bool label = kind == ConditionKind::Label;
    const Box box { i, *tab, *left, *top, width, label ? kLabelHeight : kFieldHeight, label };
    walk.placed.append(box);
    if (form.known()) {
        checkOnPage(ini, s, box, form);
    }
}

// [CONTROL1] to [CONTROLn], each on its own.
ControlWalk checkControls(
    Checker& ini, std::optional<int> controlCount, std::optional<int> tabCount, const FormSize& form)
{
    ControlWalk walk;
    for (int i = 1; i <= controlCount.value_or(0); ++i) {
        const QString s = numbered("CONTROL", i);
        if (!ini.hasSection(s)) {
            ini.add(Severity::Error, "control-missing", s, QStringLiteral("TYPE"), {},
                QStringLiteral("[%1] がありません（[CONTROL_COUNT] COUNT=%2）。").arg(s).arg(*controlCount),
                QStringLiteral("[%1] を書くか、COUNT を減らしてください。").arg(s));
            continue;
        }
        checkControl(ini, i, tabCount, form, walk);
    }
    return walk;
}

// Controls on one page that cover each other.
void checkOverlaps(Checker& ini, const QList<Box>& placed)
{
    for (qsizetype a = 0; a < placed.size(); ++a) {
        for (qsizetype b = a + 1; b < placed.size(); ++b) {
            const Box& first = placed[a];
            const Box& second = placed[b];
            if (first.tab != second.tab || first.width == 0 || second.width == 0) {
                continue;
            }
            const bool apart = first.left + first.width <= second.left
                || second.left + second.width <= first.left || first.top + first.height <= second.top
                || second.top + second.height <= first.top;
            if (apart) {
                continue;
            }
            const Box& left = first.left <= second.left ? first : second;
            const Box& right = first.left <= second.left ? second : first;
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

// Sections nobody reads: usually a typing mistake, or a count too small.
void checkSections(Checker& ini, std::optional<int> tabCount, std::optional<int> controlCount)
{
    QSet<QString> reported;
    for (const QString& section : ini.sections()) {
        const QString upper = section.toUpper();
        const auto m = numberedSectionPattern().match(upper);
        if (isFixedSection(upper) || reported.contains(upper)) {
            continue;
        }
        reported << upper;
        if (!m.hasMatch()) {
            ini.add(Severity::Warning, "unknown-section", section, {}, {},
                QStringLiteral("[%1] は使われません。").arg(section),
                QStringLiteral("節は CAPTION、FORM、TAB_COUNT、TAB1…、CONTROL_COUNT、CONTROL1… です。"));
            continue;
        }
        const int n = m.captured(2).toInt();
        const bool isTab = m.captured(1) == QLatin1String("TAB");
        const int limit = isTab ? tabCount.value_or(0) : controlCount.value_or(0);
        if (n < 1 || n > limit) {
            const QString countSection
                = isTab ? QStringLiteral("[TAB_COUNT]") : QStringLiteral("[CONTROL_COUNT]");
            ini.add(Severity::Warning, "unused-section", section, {}, {},
                QStringLiteral("[%1] は使われません（%2 COUNT=%3）。").arg(section, countSection).arg(limit),
                QStringLiteral("使うなら %1 COUNT を %2 以上にしてください。").arg(countSection).arg(n));
        }
    }
}

// Keys nobody reads (usually a typing mistake) and keys written twice in a
// section (only the first counts), in the sections the window reads.
void checkKeys(Checker& ini, const QHash<QString, std::pair<QString, int>>& controlTypes)
{
    QSet<QString> seenKeys;
    for (const auto& entry : ini.keys()) {
        const QString upper = entry.section.toUpper();
        const auto control = controlTypes.constFind(upper);
        QSet<QString> keys;
        if (control != controlTypes.constEnd()) {
            keys = knownKeys(upper, control->first, control->second);
        } else if (isFixedSection(upper)
            || (upper.startsWith(QLatin1String("TAB")) && numberedSectionPattern().match(upper).hasMatch())) {
            keys = knownKeys(upper, {}, 0);
        } else {
            continue; // a section reported above, or a control with no TYPE
        }
        const QString keyUpper = entry.key.toUpper();
        const QString id = upper + QLatin1Char('\n') + keyUpper;
        if (seenKeys.contains(id)) {
            ini.add(Severity::Warning, "duplicate-key", entry.section, entry.key, entry.value,
                QStringLiteral("同じキーが 2 度書かれています。最初のものだけが使われます。"),
                QStringLiteral("どちらかを消してください。"));
            continue;
        }
        seenKeys << id;
        // A list's entry beyond its ITEM_COUNT is told with the count to write.
        const bool itemBeyondCount = control != controlTypes.constEnd()
            && conditionKindOf(control->first) == ConditionKind::Combo
            && itemKeyPattern().match(keyUpper).hasMatch();
        if (!keys.contains(keyUpper) && !itemBeyondCount) {
            ini.add(Severity::Warning, "unknown-key", entry.section, entry.key, entry.value,
                QStringLiteral("このキーは使われません。"),
                QStringLiteral("[%1] のキーは %2 です。").arg(entry.section, keyList(keys)));
        }
    }
}

// Last the loader itself, which the window uses: anything it refuses and
// the checks before missed is an error too.
void checkWithLoader(
    const QString& path, QList<CheckFinding>& findings, std::optional<ConditionDefinition>* definition)
{
    try {
        ConditionDefinition loaded = LoadConditionDefinition(path);
        if (definition) {
            *definition = std::move(loaded);
        }
    } catch (const Error& e) {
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

PageExtent PageExtentOf(float outerWidth, float outerHeight)
{
    // The window's frame, title, menu, toolbar, status bar, the tab strip's
    // captions and the page's own margins take this much of the outer size.
    PageExtent page;
    page.width = std::max(0, static_cast<int>(std::lround(outerWidth)) - 610);
    page.height = std::max(0, static_cast<int>(std::lround(outerHeight)) - 2255);
    return page;
}

QList<CheckFinding> CheckDefinitionFile(const QString& path, std::optional<ConditionDefinition>* definition)
{
    QList<CheckFinding> findings;
    const FileReadResult read = readRegularFile(path);
    if (read.status != FileReadResult::Status::Ok) {
        findings << unreadableFile(path, read);
        return findings;
    }
    Checker ini(path, read.bytes, findings);
    checkCaption(ini);
    const FormSize form = checkFormSize(ini);
    const std::optional<int> tabCount = checkTabs(ini);
    const std::optional<int> controlCount = checkControlCount(ini);
    const ControlWalk controls = checkControls(ini, controlCount, tabCount, form);
    checkOverlaps(ini, controls.placed);
    checkSections(ini, tabCount, controlCount);
    checkKeys(ini, controls.types);
    checkWithLoader(path, findings, definition);
    return findings;
}

} // namespace joken
