/*
 * Formats cell records as CSV text and writes them to scratch files. Each record goes from cell()
 * to field(), which handles commas, broken UTF-8, formula guards and quotes, and then through
 * put(), which converts to CP932 when asked, into m_buffer. flush() sends that buffer to the last
 * file in m_files, so it must be emptied before a new file is added. finish() must come before the
 * files are named, and they stay this object's to delete until keep() is called.
 */
#include "platform/spreadsheet/CsvWriter.h"

#include "platform/Error.h"
#include "platform/SystemError.h"
#include "platform/Utf8.h"
#include "platform/WriteAll.h"
#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/CellRecords.h"
#include "platform/spreadsheet/OutputFile.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// Written out in pieces of this size: memory stays flat at any length.
constexpr std::size_t kFlushBytes = 1 << 18;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "-5", "+3.25", "-1e5", ".5": a number as it stands, never a formula.
bool isPlainNumber(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    // Anything left over makes it no number: "-1e5" is read to the end, while "-1+2" stops at the
    // second sign.
    return i == s.size();
}

// A text a spreadsheet program would read as a formula when it opens the file.
bool looksLikeFormula(std::string_view s)
{
    if (s.empty()) {
        return false;
    }
    switch (s.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        return !isPlainNumber(s);
    default:
        return false;
    }
}

// Whether any byte of `word` is `c`: a high bit set in the result.
std::uint64_t hasByte(std::uint64_t word, unsigned char c)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    // A matching byte becomes zero, and only a zero byte makes the next line's result nonzero. For
    // a comma, 0x2C gives 0x00, and 0xFF & 0xFF & 0x80 leaves 0x80; 0x61 gives 0x4D, and 0x4C &
    // 0xB2 & 0x80 leaves 0. A borrow can also mark a byte above a match, so the result tells
    // whether, not where.
    const std::uint64_t x = word ^ (ones * c);
    return (x - ones) & ~x & 0x8080808080808080ULL;
}

// Whether the text holds a quote, a comma, a CR or an LF, and whether it is
// all ASCII: eight bytes at a time (a field is looked at once per row).
void scan(std::string_view text, bool& quote, bool& ascii)
{
    // The caller must start `quote` at false and `ascii` at true, since both are only updated
    // here. A text of 11 bytes takes one word and then three single bytes.
    std::uint64_t special = 0;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        high |= word;
        special |= hasByte(word, '"') | hasByte(word, ',') | hasByte(word, '\r') | hasByte(word, '\n');
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        quote |= c == '"' || c == ',' || c == '\r' || c == '\n';
        ascii &= static_cast<unsigned char>(c) < 0x80;
    }
    quote |= special != 0;
    ascii &= (high & 0x8080808080808080ULL) == 0;
}

QString codePointText(char32_t c)
{
    // At least four digits: 0xA2 gives "U+00A2" and 0x1F600 gives "U+1F600".
    return QStringLiteral("U+")
        + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString failureText(const QString& destination, int error)
{
    return QStringLiteral("「%1」に CSV ファイルを書き込めません: %2")
        .arg(destination, systemErrorText(error));
}

} // namespace

CsvWriter::CsvWriter(QString folder, QString destination, std::optional<CsvEncoding> encoding)
    : m_folder(std::move(folder))
    , m_destination(std::move(destination))
    , m_encoding(encoding)
{
    // Made only for CP932, and put() converts whenever it exists. A system without the converter
    // makes this throw before any scratch file is created.
    if (m_encoding == CsvEncoding::Cp932) {
        m_cp932.emplace();
    }
}

CsvWriter::~CsvWriter()
{
    for (File& f : m_files) {
        if (f.fd >= 0) {
            ::close(f.fd);
        }
        ::unlink(QFile::encodeName(f.scratch).constData());
    }
}

void CsvWriter::startGroup(const QString& sheet, const QStringList& names)
{
    // What is buffered belongs to the file before, and flush() writes to the last one in the list.
    if (!m_files.empty()) {
        flush();
    }
    const ScratchFile scratch = createScratchFile(m_folder);
    // Listed before the header is written, so that a refused character in the header still gets
    // the file removed.
    m_files.push_back(File { sheet, scratch.path, scratch.fd });
    m_fileRows = 0;
    if (m_encoding.value_or(CsvEncoding::Utf8Bom) == CsvEncoding::Utf8Bom) {
        m_buffer += "\xEF\xBB\xBF";
    }
    m_columns = names;
    m_inHeader = true;
    m_column = 0;
    for (const QString& name : names) {
        const QByteArray utf8 = name.toUtf8();
        field(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), true);
    }
    m_buffer += "\r\n";
    m_inHeader = false;
}

void CsvWriter::addRows(const std::string& batch, int rows, int columns)
{
    // The batch has no row marks: it must hold rows * columns records, with Empty for cells not
    // given. `at` runs on through all of them.
    std::size_t at = 0;
    for (int r = 0; r < rows; ++r) {
        m_column = 0;
        for (int c = 0; c < columns; ++c) {
            cell(records::take(batch, at));
        }
        m_buffer += "\r\n";
        ++m_fileRows;
        // Checked only between rows, so one long row can take the buffer past 1 << 18 = 262144
        // bytes.
        if (m_buffer.size() >= kFlushBytes) {
            flush();
        }
    }
}

void CsvWriter::cell(const records::Record& record)
{
    switch (record.tag) {
    case records::Tag::Empty:
    case records::Tag::Null:
        field({}, false);
        return;
    case records::Tag::Utf8Text:
        field(record.bytes, true);
        return;
    case records::Tag::Text: {
        const QByteArray utf8 = record.text.toUtf8();
        field(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), true);
        return;
    }
    case records::Tag::Decimal:
        m_valueText.clear();
        appendCellText(values::Decimal { record.text.toString() }, m_valueText);
        break;
    case records::Tag::Binary:
        m_valueText.clear();
        appendCellText(
            QByteArray(record.bytes.data(), static_cast<qsizetype>(record.bytes.size())), m_valueText);
        break;
    default:
        m_valueText.clear();
        appendCellText(record.fixed, m_valueText);
        break;
    }
    field(m_valueText, false);
}

void CsvWriter::field(std::string_view utf8, bool text)
{
    if (m_column > 0) {
        m_buffer += ',';
    }
    // Counted even when the field is empty, so three Nulls give ",,". From here m_column is the
    // 1-based number of this field, which refuse() reports.
    ++m_column;
    if (utf8.empty()) {
        return;
    }
    // One look for what needs quoting and for bytes past ASCII.
    bool quote = false;
    bool ascii = true;
    scan(utf8, quote, ascii);
    // Broken bytes from the driver become U+FFFD, as in the workbook.
    if (!ascii && !isValidUtf8(utf8.data(), utf8.size())) {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        // One bad byte is replaced at a time, so reading picks up again at the next byte. `quote`
        // still holds afterwards, as the bytes of U+FFFD are all past ASCII.
        m_fixed.clear();
        for (std::size_t i = 0; i < utf8.size();) {
            const std::size_t n = utf8SequenceAt(p + i, utf8.size() - i);
            if (n == 0) {
                m_fixed += "\xEF\xBF\xBD";
                ++m_replaced;
                ++i;
            } else {
                m_fixed.append(utf8.substr(i, n));
                i += n;
            }
        }
        utf8 = m_fixed;
    }
    if (quote) {
        m_buffer += '"';
    }
    // Tested on the repaired text, with the apostrophe inside the quotes: =SUM(A1,B1) becomes
    // "'=SUM(A1,B1)".
    if (text && looksLikeFormula(utf8)) {
        m_buffer += '\'';
    }
    if (!quote) {
        put(utf8);
        return;
    }
    // Each piece ends with a quote, and a second one follows it: a"b gives a", then ", then b.
    // Cutting there cannot split a UTF-8 character, whose further bytes are all 0x80 or above.
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '"') {
            put(utf8.substr(start, i + 1 - start));
            m_buffer += '"';
            start = i + 1;
        }
    }
    put(utf8.substr(start));
    m_buffer += '"';
}

void CsvWriter::put(std::string_view utf8)
{
    if (!m_cp932) {
        m_buffer.append(utf8);
        return;
    }
    if (const auto refused = m_cp932->append(utf8, m_buffer)) {
        refuse(*refused);
    }
}

void CsvWriter::refuse(char32_t c) const
{
    const QString character = QString::fromUcs4(&c, 1);
    const QString column
        = m_column >= 1 && m_column <= m_columns.size() ? m_columns[m_column - 1] : QString::number(m_column);
    const QString sheet = m_files.empty() ? QString() : m_files.back().sheet;
    // m_fileRows counts finished rows, so a character in the third row finds it at 2 and is
    // reported as row 3, or row 4 with the header.
    const QString where = m_inHeader
        ? QStringLiteral("シート「%1」の見出しの列「%2」").arg(sheet, column)
        : QStringLiteral("シート「%1」の %2 行目 (見出しを除いて数えます。ファイルの %3 行目) の列「%4」")
              .arg(sheet)
              .arg(m_fileRows + 1)
              .arg(m_fileRows + 2)
              .arg(column);
    throw Error(ErrorKind::Workbook,
        QStringLiteral("文字「%1」(%2) は CP932 (Windows-31J) で表せません: %3。"
                       "データを直すか、ENCODING=UTF-8 で出力してください。")
            .arg(character, codePointText(c), where),
        ErrorPlace { {}, sheet, column, character });
}

void CsvWriter::flush()
{
    if (m_files.empty() || m_buffer.empty()) {
        return;
    }
    const File& f = m_files.back();
    if (const int error = writeAll(f.fd, m_buffer.data(), m_buffer.size())) {
        throw Error(ErrorKind::Workbook, failureText(m_destination, error));
    }
    m_buffer.clear();
}

void CsvWriter::finish()
{
    // Only the last file can have bytes waiting; startGroup() flushed the others.
    flush();
    // On the disk before they get their names.
    for (File& f : m_files) {
        if (::fsync(f.fd) != 0) {
            throw Error(ErrorKind::Workbook, failureText(m_destination, errno));
        }
        const int fd = f.fd;
        // Cleared before close(), so that the destructor does not close the same number twice,
        // even when close() fails.
        f.fd = -1;
        if (::close(fd) != 0) {
            throw Error(ErrorKind::Workbook, failureText(m_destination, errno));
        }
    }
}

} // namespace joken::spreadsheet
