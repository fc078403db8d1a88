/*
 * Builds a ConditionDefinition from MAIN.INI and reports values it cannot use as Errors that name
 * their place. loadConditionDefinition takes one Reader through the window size, the calendar, the
 * tabs and then the controls. That order matters, because a control's TAB is checked against the
 * tab count and its DEFAULT against the calendar. Failed conversions and broken rules both end in
 * Reader::error, so their messages share one layout. The first throw ends the load, and no partly
 * filled definition is returned.
 */
#include "core/definition/ConditionDefinition.h"

#include "core/definition/ConditionDefaults.h"
#include "core/definition/Conversions.h"
#include "core/settings/Profile.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <algorithm>

namespace joken {
namespace {

// The runtime's own words for the errors that the window system would raise.
const QString kInvalidPropertyValue = QStringLiteral("プロパティの値が不正です。");
const QString kNoSuchElement = QStringLiteral("コントロール配列の要素が存在しません。");
const QString kNothingSelected
    = QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");

// A value as it can be shown in a message box: control characters made
// visible, very long values cut.
QString shownValue(const QString& value)
{
    constexpr qsizetype kMaxShown = 60;
    // Cutting first keeps the loop below to at most 60 characters, however long the value is.
    QString shown = value.left(kMaxShown);
    for (QChar& c : shown) {
        // Format characters include invisible ones such as direction marks, which could rearrange
        // the rest of the message line.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QLatin1Char('?');
        }
    }
    // Tests the original length, as `shown` is already cut: 60 characters appear whole, 61 appear
    // as 60 and the ellipsis.
    if (value.size() > kMaxShown) {
        shown += QStringLiteral("…");
    }
    return shown;
}

// What a key holds, for messages that say what to write.
QString keyHint(const QString& section, const QString& key, qint16 tabCount)
{
    const QString upper = key.toUpper();
    // Sections are compared before keys because WIDTH means the window's outer width here but a
    // field's width under a control. Any key other than HEIGHT gets the WIDTH text, which holds as
    // long as these two are the only FORM keys read as numbers.
    if (section.compare(QLatin1String("FORM"), Qt::CaseInsensitive) == 0) {
        return upper == QLatin1String("HEIGHT")
            ? QStringLiteral(
                "画面の外側の高さを twip（1440 = 1 インチ、15 = 1 ピクセル）で書きます。例: HEIGHT=5100")
            : QStringLiteral(
                "画面の外側の幅を twip（1440 = 1 インチ、15 = 1 ピクセル）で書きます。例: WIDTH=7905");
    }
    if (section.compare(QLatin1String("TAB_COUNT"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("タブの数（1 以上）を書きます。例: COUNT=2");
    }
    if (section.compare(QLatin1String("CONTROL_COUNT"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("条件のコントロールの数（0 以上）を書きます。[CONTROL1] から順に読まれます。");
    }
    if (upper == QLatin1String("TOP") || upper == QLatin1String("LEFT")) {
        return QStringLiteral("ページの左上からの位置を twip で書きます。例: %1=450").arg(upper);
    }
    if (upper == QLatin1String("TAB")) {
        // The range is left out when the count is below 1, which includes the -1 that stands for a
        // count not known.
        return tabCount >= 1 ? QStringLiteral("載せるタブの番号（1 から %1 まで）を書きます。").arg(tabCount)
                             : QStringLiteral("載せるタブの番号を書きます。");
    }
    if (upper == QLatin1String("WIDTH")) {
        return QStringLiteral("幅を twip で書きます（0 以上）。例: WIDTH=1815");
    }
    if (upper == QLatin1String("ITEM_COUNT")) {
        return QStringLiteral("一覧の項目の数（1 以上）を書き、ITEM_TEXT1、ITEM_TEXT2… に項目を書きます。");
    }
    if (upper == QLatin1String("MAXLENGTH")) {
        return QStringLiteral("入力できる文字数を書きます（0 は制限なし）。");
    }
    return {};
}

// MAIN.INI, read once: a definition reads thousands of keys.
class Reader
{
public:
    explicit Reader(const QString& path)
        : m_path(path)
        , m_fileName(QFileInfo(path).fileName())
        , m_profile(path)
    {
    }

    QString text(const QString& section, const QString& key) const { return m_profile.value(section, key); }
    // The tab count once it is read, for messages about TAB.
    void setTabCount(qint16 count) { m_tabCount = count; }

    // `raw` hands back the text as written. loadConditionDefinition keeps it for the tab count, so
    // that its complaint at the very end can still quote what the file says.
    qint16 integer(const QString& section, const QString& key, QString* raw = nullptr) const
    {
        const QString value = text(section, key);
        if (raw) {
            *raw = value;
        }
        try {
            return toInt16(value);
        } catch (const Error& e) {
            // toInt16 is given only the text, so its error is replaced by one with section, key
            // and advice. The kind and the runtime's words are carried over.
            throw conversionError(e, section, key, value, /*integer=*/true);
        }
    }

    // Serves the window's outer size. A float can hold sizes above 32767 twips, which the qint16
    // keys cannot.
    float single(const QString& section, const QString& key) const
    {
        const QString value = text(section, key);
        try {
            return toFloat(value);
        } catch (const Error& e) {
            throw conversionError(e, section, key, value, /*integer=*/false);
        }
    }

    // "MAIN.INI [FORM] HEIGHT = "abc"".
    QString where(const QString& section, const QString& key, const QString& value) const
    {
        // This form of arg fills the four places in one pass, so a value that itself contains "%1"
        // is shown as written instead of being replaced.
        return QStringLiteral("%1 [%2] %3 = \"%4\"").arg(m_fileName, section, key, shownValue(value));
    }

    // The message has the runtime's words, the place and the advice on separate lines. It shows
    // the file name and a shortened value, while ErrorPlace carries the full path and the value
    // uncut.
    Error error(ErrorKind kind, const QString& runtimeWords, const QString& section, const QString& key,
        const QString& value, const QString& advice) const
    {
        return Error(kind,
            runtimeWords + QLatin1Char('\n') + where(section, key, value) + QLatin1Char('\n') + advice,
            ErrorPlace { m_path, section, key, value });
    }

private:
    Error conversionError(
        const Error& e, const QString& section, const QString& key, const QString& value, bool integer) const
    {
        QString advice;
        // Overflow is told by the error's kind and is tested first, since such a text is a number
        // and must not get the "not readable as a number" advice.
        if (e.kind() == ErrorKind::Overflow) {
            advice = integer ? QStringLiteral("-32768 から 32767 までの数値を書いてください。")
                             : QStringLiteral("数値が大きすぎます。");
        } else if (value.trimmed().isEmpty()) {
            advice = QStringLiteral("値が書かれていません。数値を書いてください。");
            // A blank value may simply mean that the file could not be read, so in this case the
            // file is looked for and its full path added to the advice.
            if (!fileExists(m_path)) {
                advice += QLatin1Char('\n')
                    + QStringLiteral("%1 が見つからないか、読み込めません（%2）。").arg(m_fileName, m_path);
            }
        } else {
            advice = QStringLiteral("数値として読めません。数値を書いてください。");
        }
        if (const QString hint = keyHint(section, key, m_tabCount); !hint.isEmpty()) {
            advice += QLatin1Char('\n') + hint;
        }
        return error(e.kind(), e.description(), section, key, value, advice);
    }

    QString m_path;
    QString m_fileName;
    ProfileSnapshot m_profile;
    // -1 until setTabCount is called, so keyHint names no range before the count is known.
    qint16 m_tabCount = -1;
};

// numbered("CONTROL", 3) gives "CONTROL3". Callers count from 1, as the sections and keys in the
// file do.
QString numbered(const char* word, int n)
{
    return QLatin1String(word) + QString::number(n);
}

// Zero passes, as a MAXLENGTH of 0 means no limit. The tab count given to keyHint is -1 because
// the hints for WIDTH and MAXLENGTH do not use it.
void checkNotNegative(const Reader& ini, const QString& section, const char* key, qint16 value)
{
    if (value < 0) {
        throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, section, QLatin1String(key),
            QString::number(value),
            QStringLiteral("0 以上の数値を書いてください。") + QLatin1Char('\n')
                + keyHint(section, QLatin1String(key), -1));
    }
}

// Moving a control onto page `page`: pages 0 (the hidden template) to T exist.
void checkPage(const Reader& ini, const QString& section, qint16 page, qint16 tabCount)
{
    // A negative count is treated as 0, so page 0 passes whatever the count. With COUNT=2 the
    // pages 0, 1 and 2 pass and 3 throws. With COUNT=0 a control on page 1 is reported here,
    // before loadConditionDefinition gets to its own test for missing tabs.
    if (page < 0 || page > std::max<qint16>(tabCount, 0)) {
        const QString advice = tabCount >= 1
            ? QStringLiteral("タブの番号は 1 から %1 までです。").arg(tabCount)
            : QStringLiteral("タブが 1 つもありません（[TAB_COUNT] COUNT）。");
        throw ini.error(ErrorKind::InvalidSetting, kNoSuchElement, section, QStringLiteral("TAB"),
            QString::number(page), advice);
    }
}

// A control's DEFAULT, which must be a value it can start with.
void readDefault(const Reader& ini, const QString& section, const ReportCalendar& calendar,
    ConditionControlDefinition& c)
{
    c.defaultValue = ini.text(section, QStringLiteral("DEFAULT"));
    // Must be set before the call below, which accepts any control whose hasDefault is false. The
    // kind, the items and the length limit must also be filled in by then, as the DEFAULT is
    // judged against them.
    c.hasDefault = !c.defaultValue.isEmpty();
    if (const QString refusal = defaultValueRefusal(c, calendar); !refusal.isEmpty()) {
        throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, section, QStringLiteral("DEFAULT"),
            c.defaultValue, refusal);
    }
}

// [FORM] FISCAL_YEAR_MONTH, CLOSING_DAY and REMEMBER.
void readCalendar(const Reader& ini, ConditionDefinition& d)
{
    const QString form = QStringLiteral("FORM");
    const QString month = ini.text(form, QStringLiteral("FISCAL_YEAR_MONTH"));
    const std::optional<int> fiscalYearMonth = fiscalYearMonthOf(month);
    // An unwritten month does not get here, because fiscalYearMonthOf already answers 4 for it.
    if (!fiscalYearMonth) {
        throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, form,
            QStringLiteral("FISCAL_YEAR_MONTH"), month,
            QStringLiteral("期首の月を 1 から 12 までの数で書いてください（書かなければ 4 月）。例: FISCAL_YEAR_MONTH=4"));
    }
    d.fiscalYearMonth = *fiscalYearMonth;
    const QString closing = ini.text(form, QStringLiteral("CLOSING_DAY"));
    // closingDayOf is asked only about a written value. Otherwise d.closingDay keeps 0, which
    // defaultValueRefusal takes as "no closing day".
    if (!closing.isEmpty()) {
        const std::optional<int> closingDay = closingDayOf(closing);
        if (!closingDay) {
            throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, form, QStringLiteral("CLOSING_DAY"),
                closing,
                QStringLiteral("締め日を 1 から 31 までの数か、月末締めなら 末 と書いてください。例: CLOSING_DAY=20"));
        }
        d.closingDay = *closingDay;
    }
    const QString rememberText = ini.text(form, QStringLiteral("REMEMBER"));
    const std::optional<bool> remember = rememberOf(rememberText);
    if (!remember) {
        throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, form, QStringLiteral("REMEMBER"),
            rememberText,
            QStringLiteral("前回の印刷の条件で画面を始めるなら REMEMBER=1、始めないなら REMEMBER=0 と書いてください。"));
    }
    d.remember = *remember;
}

// Reads one CONTROLi section. TOP, LEFT and TAB are converted whatever the type is, so even an
// unknown type word needs readable numbers there. When several values are wrong, the order of the
// statements decides which one is reported, so moving a read or a check changes the message the
// user gets.
ConditionControlDefinition readControl(const Reader& ini, int i, qint16 tabCount, const ReportCalendar& calendar)
{
    ConditionControlDefinition c;
    const QString s = numbered("CONTROL", i);
    c.index = i;
    c.typeWord = ini.text(s, QStringLiteral("TYPE"));
    c.top = ini.integer(s, QStringLiteral("TOP"));
    c.left = ini.integer(s, QStringLiteral("LEFT"));
    c.tab = ini.integer(s, QStringLiteral("TAB"));
    c.kind = conditionKindOf(c.typeWord);

    switch (c.kind) {
    case ConditionKind::Label:
        c.caption = ini.text(s, QStringLiteral("CAPTION"));
        break;
    case ConditionKind::Combo: {
        c.width = ini.integer(s, QStringLiteral("WIDTH"));
        const qint16 count = ini.integer(s, QStringLiteral("ITEM_COUNT"));
        // A count of 0 or less reads no entries and is reported below, after a negative WIDTH.
        for (int k = 1; k <= count; ++k) {
            c.items << ini.text(s, numbered("ITEM_TEXT", k));
        }
        checkNotNegative(ini, s, "WIDTH", c.width);
        if (count < 1) {
            // Selecting the first entry of an empty list fails.
            throw ini.error(ErrorKind::InvalidSetting, kInvalidPropertyValue, s, QStringLiteral("ITEM_COUNT"),
                QString::number(count),
                QStringLiteral("選択肢を 1 つ以上指定してください。ITEM_COUNT=1 以上にし、ITEM_TEXT1=項目 "
                               "を書いてください。"));
        }
        break;
    }
    case ConditionKind::Text:
    case ConditionKind::Number:
        c.width = ini.integer(s, QStringLiteral("WIDTH"));
        c.maxLength = ini.integer(s, QStringLiteral("MAXLENGTH"));
        // Both numbers are converted before either is checked, so an unreadable MAXLENGTH is
        // reported ahead of a negative WIDTH.
        checkNotNegative(ini, s, "WIDTH", c.width);
        checkNotNegative(ini, s, "MAXLENGTH", c.maxLength);
        break;
    // A date field has no size or length keys; fieldLengthLimit fixes its length at 8.
    case ConditionKind::Date:
        break;
    // Leaves before checkPage, so a section with an unknown type may carry a TAB number for which
    // no page exists.
    case ConditionKind::None:
        return c; // no control: nothing more is read, nothing is moved
    }
    // A label holds no value, so a DEFAULT in its section is not looked at.
    if (c.kind != ConditionKind::Label) {
        readDefault(ini, s, calendar, c);
    }
    checkPage(ini, s, c.tab, tabCount);
    return c;
}

} // namespace

bool takesMarker(ConditionKind kind)
{
    // Without a default branch, compilers that warn about unhandled enum values point here when a
    // kind is added.
    switch (kind) {
    case ConditionKind::Combo:
    case ConditionKind::Text:
    case ConditionKind::Number:
    case ConditionKind::Date:
        return true;
    case ConditionKind::Label:
    case ConditionKind::None:
        break;
    }
    return false;
}

QString labelBefore(const ConditionDefinition& definition, int index)
{
    if (index < 1 || index > definition.controls.size()) {
        return {};
    }
    const qint16 tab = definition.controls.at(index - 1).tab;
    // Walks backwards and passes over fields, so two fields after one label both get its caption.
    // With a label on tab 1, a label on tab 2 and a text field on tab 1, the field gets the first
    // label's caption.
    for (int i = index - 1; i >= 1; --i) {
        const ConditionControlDefinition& before = definition.controls.at(i - 1);
        if (before.kind == ConditionKind::Label && before.tab == tab) {
            return before.caption;
        }
    }
    return {};
}

ConditionKind conditionKindOf(const QString& typeWord)
{
    if (typeWord == QLatin1String("LABEL")) {
        return ConditionKind::Label;
    }
    if (typeWord == QLatin1String("COMBO")) {
        return ConditionKind::Combo;
    }
    if (typeWord == QLatin1String("TEXT")) {
        return ConditionKind::Text;
    }
    if (typeWord == QLatin1String("NUMBER")) {
        return ConditionKind::Number;
    }
    if (typeWord == QLatin1String("DATE")) {
        return ConditionKind::Date;
    }
    return ConditionKind::None;
}

QStringList ConditionDefinition::typeRecord() const
{
    QStringList record;
    if (controls.isEmpty()) {
        return record;
    }
    record.reserve(controls.size() + 1);
    // Keeps positions equal to control numbers: LABEL followed by DATE gives "", "LABEL", "DATE".
    // Unknown type words keep their place too.
    record << QString();
    for (const auto& c : controls) {
        record << c.typeWord;
    }
    return record;
}

ConditionDefinition loadConditionDefinition(const QString& mainIniPath)
{
    Reader ini(mainIniPath);
    ConditionDefinition d;

    d.caption = ini.text(QStringLiteral("CAPTION"), QStringLiteral("CAPTION"));
    d.height = ini.single(QStringLiteral("FORM"), QStringLiteral("HEIGHT"));
    d.width = ini.single(QStringLiteral("FORM"), QStringLiteral("WIDTH"));
    readCalendar(ini, d);

    QString tabCountText;
    d.tabCount = ini.integer(QStringLiteral("TAB_COUNT"), QStringLiteral("COUNT"), &tabCountText);
    ini.setTabCount(d.tabCount);
    for (int n = 1; n <= d.tabCount; ++n) {
        d.tabCaptions << ini.text(numbered("TAB", n), QStringLiteral("CAPTION"));
    }

    d.controlCount = ini.integer(QStringLiteral("CONTROL_COUNT"), QStringLiteral("COUNT"));
    // The count is stored as read and may be negative, so it is tested before it is used as a
    // size.
    if (d.controlCount > 0) {
        d.controls.reserve(d.controlCount);
    }
    // The counter is an int so that the loop can end at a count of 32767, which a qint16 counter
    // could never exceed.
    for (int i = 1; i <= d.controlCount; ++i) {
        d.controls << readControl(ini, i, d.tabCount, d.calendar());
    }

    // Tested last, so a problem in a control is reported first. If there are controls, this point
    // is reached only when they sit on page 0 or have unknown types, because checkPage stops the
    // others.
    if (d.tabCount < 1) {
        // With no tab there is no selected tab to show.
        throw ini.error(ErrorKind::InvalidSetting, kNothingSelected, QStringLiteral("TAB_COUNT"),
            QStringLiteral("COUNT"), tabCountText,
            QStringLiteral("タブを 1 つ以上指定してください。[TAB_COUNT] に COUNT=1、[TAB1] に "
                           "CAPTION=見出し を書いてください。"));
    }
    return d;
}

} // namespace joken
