/*
 * Turns a file name pattern with date fields into a path and makes the folders it needs.
 * expandDateFields walks the pattern once and hands what stands between braces to fieldText; a
 * malformed pattern ends in refuse(), which throws. datedOutputPath applies its folder rules to
 * the expanded name, because a field may itself bring in "/". Only makeOutputFolders writes to the
 * disk, so a path can be worked out without leaving folders behind.
 */
#include "core/report/OutputPattern.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace joken {
namespace {

// The letters of a field, and what QDateTime writes for them (always with leading zeros).
struct Field
{
    const char* letters;
    const char* format;
};

// The match is case-sensitive: "MM" is the month and "mm" the minute. No entry begins with
// another, so their order does not matter; an entry that did would have to stand before the
// shorter one.
constexpr std::array kFields {
    Field { "yyyy", "yyyy" },
    Field { "MM", "MM" },
    Field { "dd", "dd" },
    Field { "HH", "HH" },
    Field { "mm", "mm" },
    Field { "ss", "ss" },
};

[[noreturn]] void refuse(const QString& text, const QString& pattern)
{
    throw Error(ErrorKind::InvalidSetting,
        text
            + QStringLiteral("（使えるのは {yyyy} {MM} {dd} {HH} {mm} {ss} と、その間の記号です。"
                             "波かっこそのものは {{ と }}）: ")
            + pattern);
}

// One field's text: its letters filled in, its separators kept.
QString fieldText(QStringView field, const QDateTime& when, const QString& pattern)
{
    QString text;
    bool dated = false;
    qsizetype i = 0;
    while (i < field.size()) {
        const QStringView rest = field.mid(i);
        // Reads "yyyyMMdd" in three steps, i going from 0 to 4, 6 and 8; "yyy" matches nothing and
        // is refused below as a letter.
        const auto known = std::find_if(kFields.begin(), kFields.end(),
            [&](const Field& f) { return rest.startsWith(QLatin1String(f.letters)); });
        if (known != kFields.end()) {
            text += when.toString(QString::fromLatin1(known->format));
            i += QLatin1String(known->letters).size();
            dated = true;
        } else if (rest.front().unicode() < 0x80 && rest.front().isLetter()) {
            refuse(QStringLiteral("日付の欄に使えない文字「%1」があります").arg(rest.front()), pattern);
        } else {
            text += rest.front();
            ++i;
        }
    }
    if (!dated) {
        refuse(QStringLiteral("{} の中に日付の文字がありません"), pattern);
    }
    // Checked on the filled text of this field alone: "{yyyy/../MM}" has ".." as its middle part
    // and is refused, whatever the reach.
    for (const QString& part : text.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            refuse(QStringLiteral("日付の欄が「%1」というフォルダーになります").arg(part), pattern);
        }
    }
    return text;
}

} // namespace

bool hasDateFields(const QString& pattern)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('{')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('{')) {
                ++i;
            } else {
                // An unclosed "{" counts as a field here; expandDateFields is what refuses it.
                return true;
            }
        }
    }
    return false;
}

QString expandDateFields(const QString& pattern, const QDateTime& when)
{
    QString result;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const bool doubled = i + 1 < pattern.size() && pattern[i + 1] == c;
        // A field's own "}" is not met here, since i jumps past it: "{{{yyyy}}}" gives "{", then
        // the year, then "}".
        if (c == QLatin1Char('}')) {
            if (!doubled) {
                refuse(QStringLiteral("対応する { のない } があります"), pattern);
            }
            result += c;
            i += 2;
        } else if (c == QLatin1Char('{') && doubled) {
            result += c;
            i += 2;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
            const qsizetype nextOpen = pattern.indexOf(QLatin1Char('{'), i + 1);
            // Fields do not nest, so in "{yyyy_{MM}" the first brace counts as unclosed.
            if (close < 0 || (nextOpen >= 0 && nextOpen < close)) {
                refuse(QStringLiteral("{ が閉じていません"), pattern);
            }
            result += fieldText(QStringView(pattern).mid(i + 1, close - i - 1), when, pattern);
            i = close + 1;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

QString datedOutputPath(
    const QString& pattern, const QDateTime& when, const QString& base, PatternReach reach)
{
    const QString name = expandDateFields(pattern, when);
    if (reach == PatternReach::InsideBase) {
        if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('~'))) {
            throw Error(ErrorKind::InvalidSetting,
                QStringLiteral("ファイル名は出力フォルダーの中の名前（相対パス）で指定してください: %1")
                    .arg(pattern));
        }
        // Whole parts are compared, so "a..b.xlsx" stays allowed.
        for (const QString& part : name.split(QLatin1Char('/'))) {
            if (part == QLatin1String("..")) {
                throw Error(ErrorKind::InvalidSetting,
                    QStringLiteral("ファイル名に出力フォルダーの外を指す「..」は使えません: %1")
                        .arg(pattern));
            }
        }
    }
    return QDir::isAbsolutePath(name) ? name : QDir(base).filePath(name);
}

void makeOutputFolders(const QString& path, const QString& given)
{
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        throw Error(ErrorKind::Workbook, QStringLiteral("出力先のフォルダーを作れません: %1").arg(folder),
            ErrorPlace { {}, {}, {}, given });
    }
}

} // namespace joken
