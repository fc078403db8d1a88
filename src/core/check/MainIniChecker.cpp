/*
 * Reads a bounded whole number from MAIN.INI, turning each way it can fail into a finding, and
 * supplies the key names and key pattern shared by the checks.
 */
#include "core/check/MainIniChecker.h"

#include "core/definition/Conversions.h"

namespace joken::check {

std::optional<int> MainIniChecker::integer(
    const QString& section, const QString& key, int low, int high, const QString& meaning, Severity severity)
{
    const QString value = text(section, key);
    const QString range
        = QStringLiteral("%1 から %2 までの整数を書いてください（%3）。").arg(low).arg(high).arg(meaning);
    if (value.trimmed().isEmpty()) {
        add(severity, "missing-number", section, key, value, QStringLiteral("値が書かれていません。"), range);
        return std::nullopt;
    }
    qint16 n = 0;
    try {
        // The value must fit 16 bits before the bounds are compared: 40000 overflows and is
        // reported as number-range even if `high` were larger.
        n = toInt16(value);
    } catch (const Error& e) {
        add(severity, e.kind() == ErrorKind::Overflow ? "number-range" : "not-a-number", section, key, value,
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

QString numbered(const char* word, int n)
{
    return QLatin1String(word) + QString::number(n);
}

const QRegularExpression& itemKeyPattern()
{
    // Takes ITEM_TEXT1 to ITEM_TEXT99999 but not ITEM_TEXT0 or ITEM_TEXT01. Built once, so the
    // returned reference stays valid.
    static const QRegularExpression pattern(
        QStringLiteral("^ITEM_TEXT([1-9][0-9]{0,4})$"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace joken::check
