/*
 * Warns about the parts of MAIN.INI that have no effect: sections that are unknown or numbered
 * beyond their count, and keys that are unknown or repeated. checkSections() judges section names
 * against the counts, and checkKeys() judges each key against the set knownKeys() gives for its
 * section. Names are compared in upper case, while the findings quote them as written. Both add
 * their findings to the MainIniChecker they are given and can run in either order, since they
 * share no other state.
 */
#include "core/check/UnreadKeys.h"

#include <QSet>
#include <algorithm>

namespace joken::check {
namespace {

// Expects a name already in upper case; the comparison itself is case-sensitive.
bool isFixedSection(const QString& upper)
{
    return upper == QLatin1String("CAPTION") || upper == QLatin1String("FORM")
        || upper == QLatin1String("TAB_COUNT") || upper == QLatin1String("CONTROL_COUNT")
        || upper == QLatin1String("OUTPUT") || upper == QLatin1String("SHEET_COUNT");
}

// Group 1 is the kind and group 2 the number. The anchors keep out names that merely begin alike,
// such as TAB_COUNT or TAB1X.
const QRegularExpression& numberedSectionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(TAB|CONTROL|SHEET)(\\d+)$"));
    return pattern;
}

// The keys each kind of section may hold.
QSet<QString> knownKeys(const QString& sectionUpper, const QString& typeWord, int itemCount)
{
    if (sectionUpper == QLatin1String("CAPTION")) {
        return { QStringLiteral("CAPTION") };
    }
    if (sectionUpper == QLatin1String("FORM")) {
        return { QStringLiteral("HEIGHT"), QStringLiteral("WIDTH"), QStringLiteral("LAYOUT"),
            QStringLiteral("FISCAL_YEAR_MONTH"), QStringLiteral("CLOSING_DAY"), QStringLiteral("REMEMBER") };
    }
    // These exact names have to be tested before the prefixes below, because SHEET_COUNT and
    // TAB_COUNT also begin with SHEET and TAB.
    if (sectionUpper == QLatin1String("TAB_COUNT") || sectionUpper == QLatin1String("CONTROL_COUNT")
        || sectionUpper == QLatin1String("SHEET_COUNT")) {
        return { QStringLiteral("COUNT") };
    }
    if (sectionUpper == QLatin1String("OUTPUT")) {
        return { QStringLiteral("STYLE"), QStringLiteral("SHEET_NAME"), QStringLiteral("CONDITIONS_SHEET"),
            QStringLiteral("FILE_NAME"), QStringLiteral("TEMPLATE"), QStringLiteral("TEMPLATE_SHEET"),
            QStringLiteral("START_CELL"), QStringLiteral("HEADER"), QStringLiteral("FORMAT"),
            QStringLiteral("ENCODING") };
    }
    if (sectionUpper.startsWith(QLatin1String("SHEET"))) {
        return { QStringLiteral("NAME"), QStringLiteral("SQL"), QStringLiteral("PARAMS") };
    }
    if (sectionUpper.startsWith(QLatin1String("TAB"))) {
        return { QStringLiteral("CAPTION") };
    }
    // What is left is a control: these four keys suit every TYPE, and the kind of the TYPE word
    // adds the others.
    QSet<QString> keys
        = { QStringLiteral("TYPE"), QStringLiteral("TOP"), QStringLiteral("LEFT"), QStringLiteral("TAB") };
    const ConditionKind kind = conditionKindOf(typeWord);
    if (kind == ConditionKind::Label) {
        keys << QStringLiteral("CAPTION");
    } else if (kind == ConditionKind::Combo || kind == ConditionKind::CheckList) {
        keys << QStringLiteral("WIDTH") << QStringLiteral("ITEM_COUNT") << QStringLiteral("ITEM_SQL")
             << QStringLiteral("ITEM_PARAMS");
        if (kind == ConditionKind::CheckList) {
            keys << QStringLiteral("HEIGHT") << QStringLiteral("NONE_CHECKED");
        } else {
            keys << QStringLiteral("ITEM_ALL");
        }
        // Only entries within the count are added: with itemCount 3 the numbers 1 to 3, with 0
        // none. An entry beyond it is therefore missing from the set, which checkKeys() allows
        // for.
        for (int k = 1; k <= itemCount; ++k) {
            keys << numbered("ITEM_TEXT", k);
        }
    } else if (kind == ConditionKind::Text || kind == ConditionKind::Number) {
        keys << QStringLiteral("WIDTH") << QStringLiteral("MAXLENGTH");
    }
    if (takesMarker(kind)) {
        keys << QStringLiteral("DEFAULT");
    }
    return keys;
}

// A QSet has no dependable order, so the names are sorted to give the same advice text on each
// run.
QString keyList(const QSet<QString>& keys)
{
    QStringList list(keys.begin(), keys.end());
    std::sort(list.begin(), list.end());
    return list.join(QStringLiteral("、"));
}

} // namespace

// [SHEET_COUNT] COUNT as written; 0 when it is missing or no number.
int sheetCount(const MainIniChecker& ini)
{
    for (const auto& entry : ini.keys()) {
        if (entry.section.toUpper() == QLatin1String("SHEET_COUNT") && entry.key.toUpper() == QLatin1String("COUNT")) {
            bool ok = false;
            const int n = entry.value.trimmed().toInt(&ok);
            // The first COUNT decides, even when it is no number; a second one is not looked at. "
            // 3 " gives 3 and "3a" gives 0.
            return ok ? n : 0;
        }
    }
    return 0;
}

// A count that is not known is taken as 0, so each numbered section of that kind is then reported
// as unused.
void checkSections(MainIniChecker& ini, std::optional<int> tabCount, std::optional<int> controlCount)
{
    const int sheets = sheetCount(ini);
    QSet<QString> reported;
    for (const QString& section : ini.sections()) {
        const QString upper = section.toUpper();
        const auto m = numberedSectionPattern().match(upper);
        if (isFixedSection(upper) || reported.contains(upper)) {
            continue;
        }
        // Remembered in upper case, so [Tab9] and [TAB9] lead to one finding, worded with the
        // spelling met first.
        reported << upper;
        if (!m.hasMatch()) {
            ini.add(Severity::Warning, "unknown-section", section, {}, {},
                QStringLiteral("[%1] は使われません。").arg(section),
                QStringLiteral("節は CAPTION、FORM、TAB_COUNT、TAB1…、CONTROL_COUNT、CONTROL1…、OUTPUT、"
                               "SHEET_COUNT、SHEET1… です。"));
            continue;
        }
        const int n = m.captured(2).toInt();
        const QString kind = m.captured(1);
        const int limit = kind == QLatin1String("TAB") ? tabCount.value_or(0)
            : kind == QLatin1String("SHEET")           ? sheets
                                                       : controlCount.value_or(0);
        // With [TAB_COUNT] COUNT=2, [TAB3] gives n=3 and limit=2: it is reported, with the advice
        // to raise COUNT to 3 or more.
        if (n < 1 || n > limit) {
            const QString countSection = QStringLiteral("[%1_COUNT]").arg(kind);
            ini.add(Severity::Warning, "unused-section", section, {}, {},
                QStringLiteral("[%1] は使われません（%2 COUNT=%3）。").arg(section, countSection).arg(limit),
                QStringLiteral("使うなら %1 COUNT を %2 以上にしてください。").arg(countSection).arg(n));
        }
    }
}

// controlTypes maps a control's section name in upper case to its TYPE word and item count; a
// lookup with any other spelling would miss it.
void checkKeys(MainIniChecker& ini, const QHash<QString, std::pair<QString, int>>& controlTypes)
{
    QSet<QString> seenKeys;
    // Made once per section: a list's set holds every ITEM_TEXTk.
    QHash<QString, QSet<QString>> keysOf;
    for (const auto& entry : ini.keys()) {
        const QString upper = entry.section.toUpper();
        const auto control = controlTypes.constFind(upper);
        auto known = keysOf.constFind(upper);
        if (known == keysOf.constEnd()) {
            if (control != controlTypes.constEnd()) {
                // Only the first entry of a section gets here; later ones find the set in keysOf.
                known = keysOf.insert(upper, knownKeys(upper, control->first, control->second));
            } else if (isFixedSection(upper)
                || ((upper.startsWith(QLatin1String("TAB")) || upper.startsWith(QLatin1String("SHEET")))
                    && numberedSectionPattern().match(upper).hasMatch())) {
                // The number is not held against the count here; checkSections() does that. No
                // TYPE word or item count is needed, as knownKeys() returns before using them for
                // these sections.
                known = keysOf.insert(upper, knownKeys(upper, {}, 0));
            } else {
                continue; // a section reported above, or a control with no TYPE
            }
        }
        // The reference holds for the rest of this pass, because keysOf is next changed at a later
        // entry.
        const QSet<QString>& keys = *known;
        const QString keyUpper = entry.key.toUpper();
        // The line break keeps section and key apart, so that two different pairs cannot run
        // together into the same id.
        const QString id = upper + QLatin1Char('\n') + keyUpper;
        if (seenKeys.contains(id)) {
            ini.add(Severity::Warning, "duplicate-key", entry.section, entry.key, entry.value,
                QStringLiteral("同じキーが 2 度書かれています。最初のものだけが使われます。"),
                QStringLiteral("どちらかを消してください。"));
            // A repeat is told only as a duplicate. An unknown key written twice thus gives one
            // unknown-key finding and one duplicate-key finding.
            continue;
        }
        seenKeys << id;
        // A list's entry beyond its ITEM_COUNT is told with the count to write.
        const bool itemBeyondCount = control != controlTypes.constEnd()
            && (conditionKindOf(control->first) == ConditionKind::Combo
                || conditionKindOf(control->first) == ConditionKind::CheckList)
            && itemKeyPattern().match(keyUpper).hasMatch();
        if (!keys.contains(keyUpper) && !itemBeyondCount) {
            ini.add(Severity::Warning, "unknown-key", entry.section, entry.key, entry.value,
                QStringLiteral("このキーは使われません。"),
                QStringLiteral("[%1] のキーは %2 です。").arg(entry.section, keyList(keys)));
        }
    }
}

} // namespace joken::check
