#include "platform/odbc/Columns.h"

#include "platform/odbc/ValueText.h"
#include "platform/odbc/Wide.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace joken::odbc::detail {
namespace {

// Bound buffers are sized for ordinary values; a longer one is read again in
// pieces (readValue). Drivers report sizes in characters, and text columns
// without a length report huge sizes (SQLite 65536), so the buffer is capped.
constexpr SQLULEN maxBoundTextChars = 255;
constexpr SQLULEN maxBoundBinaryBytes = 256;
constexpr SQLULEN maxBoundDecimalChars = 64;
constexpr SQLLEN integerTextBytes = 32;
// Room for the text of a double, a date or a timestamp, and for the
// converted value in its place.
constexpr SQLLEN typedTextBytes = 40;
static_assert(typedTextBytes >= SQLLEN { sizeof(SQL_TIMESTAMP_STRUCT) });
// Pieces of long values read with SQLGetData. Small on purpose: the SQLite
// driver clears the whole target buffer on every call.
constexpr SQLLEN pieceChars = 256;

ColumnKind kindOf(SQLSMALLINT sqlType, bool looseTypes)
{
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return looseTypes ? ColumnKind::IntegerText : ColumnKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ColumnKind::Floating;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ColumnKind::Decimal;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ColumnKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ColumnKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ColumnKind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ColumnKind::Binary;
    default: // character, GUID, intervals and types of the driver's own
        return ColumnKind::Text;
    }
}

// UTF-8 needs up to 4 bytes for a character of a column's declared size.
constexpr SQLLEN utf8BytesPerChar = 4;

void chooseBuffer(Column& column, SQLULEN size, bool utf8, bool looseTypes)
{
    if (looseTypes
        && (column.kind == ColumnKind::Floating || column.kind == ColumnKind::Date
            || column.kind == ColumnKind::Timestamp)) {
        column.cType = SQL_C_CHAR;
        column.elementBytes = typedTextBytes;
        column.boundAsText = true;
        return;
    }
    switch (column.kind) {
    case ColumnKind::Integer:
        column.cType = SQL_C_SBIGINT;
        column.elementBytes = sizeof(std::int64_t);
        break;
    case ColumnKind::IntegerText:
        column.cType = SQL_C_CHAR;
        column.elementBytes = integerTextBytes;
        break;
    case ColumnKind::Floating:
        column.cType = SQL_C_DOUBLE;
        column.elementBytes = sizeof(double);
        break;
    case ColumnKind::Decimal:
        column.cType = SQL_C_CHAR;
        // digits, sign, point, terminator
        column.elementBytes = static_cast<SQLLEN>(qBound<SQLULEN>(8, size + 3, maxBoundDecimalChars) + 1);
        break;
    case ColumnKind::Text: {
        const auto chars = static_cast<SQLLEN>(
            qBound<SQLULEN>(1, size == 0 ? maxBoundTextChars : size, maxBoundTextChars));
        column.cType = utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
        column.elementBytes = utf8 ? chars * utf8BytesPerChar + 1 : (chars + 1) * SQLLEN { sizeof(SQLWCHAR) };
        break;
    }
    case ColumnKind::Date:
        column.cType = SQL_C_TYPE_DATE;
        column.elementBytes = sizeof(SQL_DATE_STRUCT);
        break;
    case ColumnKind::Time:
        column.cType = SQL_C_TYPE_TIME;
        column.elementBytes = sizeof(SQL_TIME_STRUCT);
        break;
    case ColumnKind::Timestamp:
        column.cType = SQL_C_TYPE_TIMESTAMP;
        column.elementBytes = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    case ColumnKind::Binary:
        column.cType = SQL_C_BINARY;
        column.elementBytes = static_cast<SQLLEN>(
            qBound<SQLULEN>(1, size == 0 ? maxBoundBinaryBytes : size, maxBoundBinaryBytes));
        break;
    }
}

// `count` decimal digits at `p`, or -1.
int digits(const char* p, int count)
{
    int value = 0;
    unsigned bad = 0;
    for (int i = 0; i < count; ++i) {
        const auto d = static_cast<unsigned>(p[i] - '0');
        bad |= d > 9 ? 1U : 0U;
        value = value * 10 + static_cast<int>(d);
    }
    return bad != 0 ? -1 : value;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// "YYYY-MM-DD" of a real day.
std::optional<SQL_DATE_STRUCT> plainDate(const char* p)
{
    const int year = digits(p, 4);
    const int month = digits(p + 5, 2);
    const int day = digits(p + 8, 2);
    if (p[4] != '-' || p[7] != '-' || year < 0 || month < 1 || month > 12 || day < 1
        || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return SQL_DATE_STRUCT { static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
        static_cast<SQLUSMALLINT>(day) };
}

// "YYYY-MM-DD HH:MM", with ":SS" and ".fraction" (1 to 9 digits) or not,
// ' ' or 'T' between, of a real day and time. (The driver itself fills a
// missing part of some of these with whatever it had at hand.)
std::optional<SQL_TIMESTAMP_STRUCT> plainTimestamp(const char* p, std::size_t size)
{
    if (size < 16 || size == 17 || size == 18 || size == 20 || size > 29) {
        return std::nullopt;
    }
    const std::optional<SQL_DATE_STRUCT> date = plainDate(p);
    const int hour = digits(p + 11, 2);
    const int minute = digits(p + 14, 2);
    const int second = size >= 19 ? digits(p + 17, 2) : 0;
    if (!date || (p[10] != ' ' && p[10] != 'T') || p[13] != ':' || (size >= 19 && p[16] != ':') || hour < 0
        || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    SQLUINTEGER fraction = 0;
    if (size > 19) {
        const int places = static_cast<int>(size) - 20;
        const int value = digits(p + 20, places);
        if (p[19] != '.' || value < 0) {
            return std::nullopt;
        }
        fraction = static_cast<SQLUINTEGER>(value);
        for (int i = places; i < 9; ++i) {
            fraction *= 10;
        }
    }
    return SQL_TIMESTAMP_STRUCT { date->year, date->month, date->day, static_cast<SQLUSMALLINT>(hour),
        static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second), fraction };
}

// A decimal number such as "-1.5e3", read whole; never "inf", hex or spaces.
std::optional<double> plainDouble(const char* p, std::size_t size)
{
    if (size == 0 || !((p[0] >= '0' && p[0] <= '9') || p[0] == '-' || p[0] == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const std::from_chars_result r = std::from_chars(p, p + size, value);
    if (r.ec != std::errc() || r.ptr != p + size || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool isVariable(ColumnKind kind)
{
    return kind == ColumnKind::Text || kind == ColumnKind::Binary || kind == ColumnKind::Decimal
        || kind == ColumnKind::IntegerText;
}

// Bytes of value a variable-length element holds (its terminator excluded).
SQLLEN capacity(const Column& column)
{
    switch (column.cType) {
    case SQL_C_WCHAR:
        return column.elementBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR));
    case SQL_C_CHAR:
        return column.elementBytes - 1;
    default:
        return column.elementBytes;
    }
}

template <typename T> T load(const std::byte* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

FieldValue fromDate(const SQL_DATE_STRUCT& d)
{
    return Date { d.year, d.month, d.day };
}
FieldValue fromTime(const SQL_TIME_STRUCT& t)
{
    return Time { t.hour, t.minute, t.second };
}
FieldValue fromTimestamp(const SQL_TIMESTAMP_STRUCT& t)
{
    return Timestamp { t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction };
}

bool utf8Path(const Statement& statement)
{
    return statement.session()->traits().textPath == TextPath::Utf8;
}

// A driver that reports a text length its data does not fit: the value
// would come out shortened or with bytes of something else, so it is an
// error rather than a guess.
[[noreturn]] void wrongLength(const QString& column)
{
    throw Error(ErrorKind::Database,
        QStringLiteral("列 %1 の値の長さをドライバーが正しく返しませんでした。"
                       "値が欠けるおそれがあるため、読み込みをやめました。")
            .arg(column));
}

// Checks a cell read: the message is only put together for a failure (it
// would cost more than the read itself on every cell).
void checkRead(Statement& statement, SQLRETURN rc, SQLUSMALLINT ordinal)
{
    if (!SQL_SUCCEEDED(rc)) {
        checkRead(statement, rc, ordinal);
    }
}

// True when `length` bytes of text in a buffer of the C type are the whole
// value: the driver must end it with its terminator right there.
bool wholeText(const std::byte* p, SQLLEN length, SQLSMALLINT cType)
{
    const SQLLEN unit = cType == SQL_C_CHAR ? 1 : SQLLEN { sizeof(SQLWCHAR) };
    if (length < 0 || length % unit != 0) {
        return false;
    }
    return cType == SQL_C_CHAR ? reinterpret_cast<const char*>(p)[length] == 0
                               : reinterpret_cast<const SQLWCHAR*>(p)[length / unit] == 0;
}

// Text from `size` bytes in the C type's encoding. On the UTF-8 path each
// byte that starts no valid sequence becomes U+FFFD, as the writers make it
// of the bytes they are given, and is counted in `replaced` when given.
QString decodeText(const char* bytes, qsizetype size, SQLSMALLINT cType, qint64* replaced = nullptr)
{
    if (cType != SQL_C_CHAR) {
        return fromWide(reinterpret_cast<const SQLWCHAR*>(bytes), size / qsizetype { sizeof(SQLWCHAR) });
    }
    if (std::optional<QString> text = fromUtf8Exact(bytes, size)) {
        return std::move(*text);
    }
    QString text;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const auto n = static_cast<std::size_t>(size);
    for (std::size_t i = 0; i < n;) {
        const std::size_t length = utf8SequenceAt(s + i, n - i);
        if (length == 0) {
            text += QChar(0xFFFD);
            if (replaced) {
                ++*replaced;
            }
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes + i, static_cast<qsizetype>(length));
        i += length;
    }
    return text;
}

// The whole of a text cell, in pieces. Null when the cell is Null, and when
// the driver has nothing to give for it from the first call on (SQL_NO_DATA):
// an empty text is answered with SQL_SUCCESS and length 0, so only a later
// SQL_NO_DATA ends a text. On the UTF-8 path the pieces are joined as bytes
// (a piece may end inside a character) and decoded once.
std::optional<QString> readText(Statement& statement, SQLUSMALLINT ordinal, qint64* replaced)
{
    const bool utf8 = utf8Path(statement);
    const SQLSMALLINT cType = utf8 ? SQL_C_CHAR : SQL_C_WCHAR;
    const SQLLEN unit = utf8 ? 1 : SQLLEN { sizeof(SQLWCHAR) };
    const auto column = [ordinal] { return QString::number(ordinal); };
    const auto decoded = [&](const char* data, qsizetype size) {
        return std::optional<QString>(decodeText(data, size, cType, replaced));
    };
    QByteArray bytes; // what the cut pieces held, in the C type's encoding
    QVarLengthArray<std::byte, (pieceChars + 1) * sizeof(SQLWCHAR)> piece(
        static_cast<qsizetype>((pieceChars + 1) * unit));
    SQLLEN left = SQL_NO_TOTAL; // what the driver should say is left, when known
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(
            statement.handle(), ordinal, cType, piece.data(), static_cast<SQLLEN>(piece.size()), &indicator);
        if (rc == SQL_NO_DATA) {
            if (first) {
                return std::nullopt;
            }
            break;
        }
        checkRead(statement, rc, ordinal);
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        // A length below zero, or one that does not follow from what the
        // pieces before took, would leave out part of the text.
        if ((indicator < 0 && indicator != SQL_NO_TOTAL)
            || (left != SQL_NO_TOTAL && indicator != SQL_NO_TOTAL && indicator != left)) {
            wrongLength(column());
        }
        const SQLLEN held = static_cast<SQLLEN>(piece.size()) - unit; // the terminator's room
        const bool more = indicator == SQL_NO_TOTAL || indicator > held;
        if (!more) {
            if (!wholeText(piece.data(), indicator, cType)) {
                wrongLength(column());
            }
            if (first) { // the usual short text: no copy
                return decoded(reinterpret_cast<const char*>(piece.data()), indicator);
            }
            bytes.append(reinterpret_cast<const char*>(piece.data()), indicator);
            break;
        }
        // A cut piece: the driver fills it up to the terminator. On the UTF-8
        // path a driver may stop short of a character that does not fit; it
        // goes on from there on the next call.
        SQLLEN taken = held;
        if (utf8) {
            taken = static_cast<SQLLEN>(
                qstrnlen(reinterpret_cast<const char*>(piece.data()), static_cast<uint>(held)));
        } else if (reinterpret_cast<const SQLWCHAR*>(piece.data())[held / unit] != 0) {
            wrongLength(column());
        }
        if (taken == 0) {
            wrongLength(column());
        }
        bytes.append(reinterpret_cast<const char*>(piece.data()), taken);
        // When the driver tells how much is left, take the rest in one call.
        left = indicator == SQL_NO_TOTAL ? SQL_NO_TOTAL : indicator - taken;
        if (left != SQL_NO_TOTAL) {
            piece.resize(static_cast<qsizetype>(left + unit));
        }
    }
    return decoded(bytes.constData(), bytes.size());
}

// The whole of a binary cell, in pieces; Null as for readText().
std::optional<QByteArray> readBinary(Statement& statement, SQLUSMALLINT ordinal)
{
    QByteArray bytes;
    std::vector<char> piece(static_cast<std::size_t>(maxBoundBinaryBytes));
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement.handle(), ordinal, SQL_C_BINARY, piece.data(),
            static_cast<SQLLEN>(piece.size()), &indicator);
        if (rc == SQL_NO_DATA) {
            return first ? std::nullopt : std::optional<QByteArray>(bytes);
        }
        checkRead(statement, rc, ordinal);
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        const auto held = static_cast<SQLLEN>(piece.size());
        const bool more = indicator == SQL_NO_TOTAL || indicator > held;
        bytes.append(piece.data(), more ? held : indicator);
        if (!more) {
            return bytes;
        }
        if (indicator != SQL_NO_TOTAL) {
            piece.resize(static_cast<std::size_t>(indicator - held));
        }
    }
}

template <typename T>
std::optional<T> readFixed(Statement& statement, SQLUSMALLINT ordinal, SQLSMALLINT cType)
{
    T value {};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement.handle(), ordinal, cType, &value, sizeof value, &indicator);
    if (rc == SQL_NO_DATA) { // nothing to give for the cell: as for readText()
        return std::nullopt;
    }
    checkRead(statement, rc, ordinal);
    if (indicator == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return value;
}

FieldValue textOrNull(const std::optional<QString>& text)
{
    return text ? FieldValue(*text) : FieldValue(Null {});
}

// A column's name and type through SQLDescribeColW.
QString describeWide(Statement& statement, SQLUSMALLINT ordinal, const QString& what, SQLSMALLINT& sqlType,
    SQLULEN& size, SQLSMALLINT& digits, SQLSMALLINT& nullable)
{
    const SQLHSTMT h = statement.handle();
    std::vector<SQLWCHAR> name(128);
    SQLSMALLINT nameLength = 0;
    statement.check(SQLDescribeColW(h, ordinal, name.data(), static_cast<SQLSMALLINT>(name.size()),
                        &nameLength, &sqlType, &size, &digits, &nullable),
        what);
    if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
        name.resize(static_cast<std::size_t>(nameLength) + 1);
        statement.check(SQLDescribeColW(h, ordinal, name.data(), static_cast<SQLSMALLINT>(name.size()),
                            &nameLength, &sqlType, &size, &digits, &nullable),
            what);
    }
    // The SQLite driver counts the name's UTF-8 bytes, not its characters:
    // the name ends at its terminator.
    const auto end = std::find(name.begin(),
        name.begin() + qBound<SQLSMALLINT>(0, nameLength, static_cast<SQLSMALLINT>(name.size() - 1)),
        SQLWCHAR { 0 });
    return fromWide(name.data(), end - name.begin());
}

// The same through SQLDescribeCol, the name in UTF-8 bytes. Drivers differ
// in what they count in the name's length (MariaDB's counts characters,
// SQLite's bytes), so the buffer is made large enough for that many
// characters of UTF-8 and the name ends at its terminator; a name without
// one, or not valid UTF-8, is an error.
QString describeNarrow(Statement& statement, SQLUSMALLINT ordinal, const QString& what, SQLSMALLINT& sqlType,
    SQLULEN& size, SQLSMALLINT& digits, SQLSMALLINT& nullable)
{
    const SQLHSTMT h = statement.handle();
    std::vector<SQLCHAR> name(512);
    SQLSMALLINT nameLength = 0;
    statement.check(SQLDescribeCol(h, ordinal, name.data(), static_cast<SQLSMALLINT>(name.size()),
                        &nameLength, &sqlType, &size, &digits, &nullable),
        what);
    const std::size_t room
        = static_cast<std::size_t>(qMax<SQLSMALLINT>(nameLength, 0)) * utf8BytesPerChar + 1;
    if (room > name.size()) {
        if (room > static_cast<std::size_t>(SHRT_MAX)) {
            throw Error(ErrorKind::Database, QStringLiteral("結果の列 %1 の名前が長すぎます。").arg(ordinal));
        }
        name.assign(room, 0);
        statement.check(SQLDescribeCol(h, ordinal, name.data(), static_cast<SQLSMALLINT>(name.size()),
                            &nameLength, &sqlType, &size, &digits, &nullable),
            what);
    }
    const auto end = std::find(name.begin(), name.end(), SQLCHAR { 0 });
    if (end == name.end()) {
        throw Error(ErrorKind::Database,
            QStringLiteral("結果の列 %1 の名前の長さをドライバーが正しく返しませんでした。").arg(ordinal));
    }
    std::optional<QString> text
        = fromUtf8Exact(reinterpret_cast<const char*>(name.data()), end - name.begin());
    if (!text) {
        throw Error(ErrorKind::Database,
            QStringLiteral("結果の列 %1 の名前が UTF-8 の文字列として正しくありません。").arg(ordinal));
    }
    return *text;
}

} // namespace

std::vector<Column> describeColumns(Statement& statement, bool looseTypes)
{
    const SQLHSTMT h = statement.handle();
    const bool utf8 = utf8Path(statement);
    SQLSMALLINT count = 0;
    statement.check(SQLNumResultCols(h, &count), QStringLiteral("結果の列を調べられませんでした。"));
    std::vector<Column> columns(static_cast<std::size_t>(qMax<SQLSMALLINT>(count, 0)));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        Column& column = columns[static_cast<std::size_t>(i)];
        const auto ordinal = static_cast<SQLUSMALLINT>(i + 1);
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        const QString what = QStringLiteral("結果の列 %1 を調べられませんでした。").arg(ordinal);
        if (utf8) {
            column.name = describeNarrow(statement, ordinal, what, sqlType, size, digits, nullable);
        } else {
            column.name = describeWide(statement, ordinal, what, sqlType, size, digits, nullable);
        }
        column.kind = kindOf(sqlType, looseTypes);
        chooseBuffer(column, size, utf8, looseTypes);
    }
    return columns;
}

void bindColumns(Statement& statement, std::vector<Column>& columns, SQLULEN rows)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& column = columns[i];
        const std::size_t bytes = rows * static_cast<std::size_t>(column.elementBytes);
        column.data.assign((bytes + 7) / 8, 0);
        column.indicators.assign(rows, SQL_NULL_DATA);
        statement.check(SQLBindCol(statement.handle(), static_cast<SQLUSMALLINT>(i + 1), column.cType,
                            column.data.data(), column.elementBytes, column.indicators.data()),
            QStringLiteral("結果の列 %1 を受け取る用意ができませんでした。").arg(i + 1));
    }
}

bool needsGetData(const Column& column, std::size_t row, bool looseTypes)
{
    const SQLLEN indicator = column.indicators[row];
    if (column.boundAsText) { // a Null as text is Null; other text was not converted
        return indicator != SQL_NULL_DATA;
    }
    if (indicator == SQL_NULL_DATA) {
        return looseTypes && !isVariable(column.kind);
    }
    return isVariable(column.kind) && (indicator == SQL_NO_TOTAL || indicator > capacity(column));
}

bool convertBoundText(Column& column, std::size_t row)
{
    const SQLLEN length = column.indicators[row];
    if (length < 0 || length > capacity(column)) {
        return false;
    }
    std::byte* p = column.element(row);
    const char* text = reinterpret_cast<const char*>(p);
    const auto store = [&](const auto& value) {
        std::memcpy(p, &value, sizeof value);
        column.indicators[row] = static_cast<SQLLEN>(sizeof value);
        return true;
    };
    switch (column.kind) {
    case ColumnKind::Floating:
        if (const std::optional<double> v = plainDouble(text, static_cast<std::size_t>(length))) {
            return store(*v);
        }
        return false;
    case ColumnKind::Date:
        if (length == 10) {
            if (const std::optional<SQL_DATE_STRUCT> v = plainDate(text)) {
                return store(*v);
            }
        }
        return false;
    case ColumnKind::Timestamp:
        if (const std::optional<SQL_TIMESTAMP_STRUCT> v
            = plainTimestamp(text, static_cast<std::size_t>(length))) {
            return store(*v);
        }
        return false;
    default:
        return false;
    }
}

FieldValue boundValue(const Column& column, std::size_t row)
{
    const SQLLEN indicator = column.indicators[row];
    if (indicator == SQL_NULL_DATA) {
        return Null {};
    }
    const std::byte* p = column.element(row);
    switch (column.kind) {
    case ColumnKind::Integer:
        return load<std::int64_t>(p);
    case ColumnKind::IntegerText:
        return numberFromText(
            std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(indicator)));
    case ColumnKind::Floating:
        return load<double>(p);
    case ColumnKind::Decimal:
        return decimalFromText(QString::fromLatin1(reinterpret_cast<const char*>(p), indicator));
    case ColumnKind::Text: {
        // The column's name is only put together for a message.
        const auto name = [&column] { return QStringLiteral("「%1」").arg(column.name); };
        if (!wholeText(p, indicator, column.cType)) {
            wrongLength(name());
        }
        return decodeText(reinterpret_cast<const char*>(p), indicator, column.cType);
    }
    case ColumnKind::Date:
        return fromDate(load<SQL_DATE_STRUCT>(p));
    case ColumnKind::Time:
        return fromTime(load<SQL_TIME_STRUCT>(p));
    case ColumnKind::Timestamp:
        return fromTimestamp(load<SQL_TIMESTAMP_STRUCT>(p));
    case ColumnKind::Binary:
        return QByteArray(reinterpret_cast<const char*>(p), indicator);
    }
    return Null {};
}

std::optional<std::string_view> boundUtf8(const Column& column, std::size_t row)
{
    const SQLLEN indicator = column.indicators[row];
    if (indicator == SQL_NULL_DATA) {
        return std::nullopt;
    }
    const std::byte* p = column.element(row);
    if (!wholeText(p, indicator, SQL_C_CHAR)) {
        wrongLength(QStringLiteral("「%1」").arg(column.name));
    }
    // Bytes that are no UTF-8 go on as they are: the writers replace them.
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(indicator));
}

FieldValue readValue(
    Statement& statement, SQLUSMALLINT ordinal, const Column& column, bool looseTypes, qint64* replaced)
{
    switch (column.kind) {
    case ColumnKind::Text:
        return textOrNull(readText(statement, ordinal, replaced));
    case ColumnKind::IntegerText: {
        const std::optional<QString> text = readText(statement, ordinal, replaced);
        return text ? numberFromText(*text) : FieldValue(Null {});
    }
    case ColumnKind::Decimal: {
        const std::optional<QString> text = readText(statement, ordinal, replaced);
        return text ? decimalFromText(*text) : FieldValue(Null {});
    }
    case ColumnKind::Binary: {
        const std::optional<QByteArray> bytes = readBinary(statement, ordinal);
        return bytes ? FieldValue(*bytes) : FieldValue(Null {});
    }
    default:
        break;
    }
    // A typed column. A loosely typed database may hold a value there that
    // the driver cannot convert (SQLite reads "abc" in a REAL column as Null):
    // such a cell is read again as text, so the stored value arrives as it is.
    std::optional<FieldValue> value;
    switch (column.kind) {
    case ColumnKind::Integer:
        if (auto v = readFixed<std::int64_t>(statement, ordinal, SQL_C_SBIGINT)) {
            value = *v;
        }
        break;
    case ColumnKind::Floating:
        if (auto v = readFixed<double>(statement, ordinal, SQL_C_DOUBLE)) {
            value = *v;
        }
        break;
    case ColumnKind::Date:
        if (auto v = readFixed<SQL_DATE_STRUCT>(statement, ordinal, SQL_C_TYPE_DATE)) {
            value = fromDate(*v);
        }
        break;
    case ColumnKind::Time:
        if (auto v = readFixed<SQL_TIME_STRUCT>(statement, ordinal, SQL_C_TYPE_TIME)) {
            value = fromTime(*v);
        }
        break;
    case ColumnKind::Timestamp:
        if (auto v = readFixed<SQL_TIMESTAMP_STRUCT>(statement, ordinal, SQL_C_TYPE_TIMESTAMP)) {
            value = fromTimestamp(*v);
        }
        break;
    default:
        break;
    }
    if (value) {
        return *value;
    }
    return looseTypes ? readStoredText(statement, ordinal, replaced) : FieldValue(Null {});
}

FieldValue readStoredText(Statement& statement, SQLUSMALLINT ordinal, qint64* replaced)
{
    return textOrNull(readText(statement, ordinal, replaced));
}

ColumnKind columnKindOf(SQLSMALLINT sqlType, bool looseTypes)
{
    return kindOf(sqlType, looseTypes);
}

} // namespace joken::odbc::detail
