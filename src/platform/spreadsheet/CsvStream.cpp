#include "platform/spreadsheet/CsvStream.h"

#include "platform/Error.h"
#include "platform/SystemError.h"
#include "platform/WriteAll.h"
#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/OutputFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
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

// The length of the valid UTF-8 sequence at `s`, or 0.
std::size_t validSequence(std::string_view s)
{
    const auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() < n) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(s[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 || c > 0xBF) {
            return 0;
        }
    }
    return n;
}

QString codePointText(char32_t c)
{
    return QStringLiteral("U+") + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString failureText(const QString& path, int error)
{
    return QStringLiteral("CSV ファイル「%1」を書き込めません: %2").arg(path, systemErrorText(error));
}

} // namespace

CsvStream::CsvStream(WorkbookTarget target)
    : m_target(std::move(target))
{
    if (!m_target.outputPath.isEmpty()) {
        const OutputName out = resolveOutputName(m_target.outputPath);
        m_folder = out.folder;
        m_outputPath = out.path;
    } else {
        m_folder = !m_target.folder.isEmpty() ? m_target.folder : defaultOutputFolder();
        m_baseName = outputBaseName(m_target.caption, QDateTime::currentDateTime());
    }
    if (m_target.encoding == CsvEncoding::Cp932) {
        m_cp932.emplace();
    }
    removeAbandonedScratchFiles(m_folder);
}

CsvStream::~CsvStream()
{
    if (!m_finished) {
        abandon();
    }
}

void CsvStream::abandon() noexcept
{
    for (File& f : m_files) {
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
        }
        if (!m_finished) {
            ::unlink(QFile::encodeName(f.scratch).constData());
        }
    }
    m_finished = true;
}

void CsvStream::setColumns(const QStringList& names)
{
    if (!m_files.empty() || m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV の見出しはすでに書き込まれています。"));
    }
    startFile(m_target.sheetName, names);
}

void CsvStream::startSheet(const QString& name, const QStringList& names)
{
    if (m_finished || m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV は書き込める状態ではありません。"));
    }
    for (const File& f : m_files) {
        if (f.sheet.compare(name, Qt::CaseInsensitive) == 0) {
            throw Error(ErrorKind::Workbook, QStringLiteral("シート名「%1」が二度使われています。").arg(name));
        }
    }
    startFile(name, names);
}

void CsvStream::startFile(const QString& sheet, const QStringList& names)
{
    if (!m_files.empty()) {
        flush();
    }
    const ScratchFile scratch = createScratchFile(m_folder);
    m_files.push_back(File { sheet, scratch.path, scratch.fd });
    m_fileRows = 0;
    if (m_target.encoding.value_or(CsvEncoding::Utf8Bom) == CsvEncoding::Utf8Bom) {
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

void CsvStream::beginRow()
{
    if (m_finished || m_inRow) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV は書き込める状態ではありません。"));
    }
    if (m_files.empty()) {
        setColumns({});
    }
    m_inRow = true;
    m_column = 0;
}

void CsvStream::cell(const values::Value& value)
{
    if (std::holds_alternative<values::Null>(value)) {
        field({}, false);
        return;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        field(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), true);
        return;
    }
    m_valueText.clear();
    appendCellText(value, m_valueText);
    field(m_valueText, false);
}

void CsvStream::utf8Cell(std::string_view text)
{
    field(text, true);
}

void CsvStream::endRow()
{
    if (!m_inRow) {
        return;
    }
    // A row has as many fields as the header, also when values were left out.
    while (m_column < m_columns.size()) {
        field({}, false);
    }
    m_buffer += "\r\n";
    m_inRow = false;
    ++m_fileRows;
    ++m_rows;
    if (m_buffer.size() >= kFlushBytes) {
        flush();
    }
}

void CsvStream::field(std::string_view utf8, bool text)
{
    if (m_column > 0) {
        m_buffer += ',';
    }
    ++m_column;
    if (utf8.empty()) {
        return;
    }
    // One look for what needs quoting and for bytes past ASCII.
    bool quote = false;
    bool ascii = true;
    for (const char c : utf8) {
        quote |= c == '"' || c == ',' || c == '\r' || c == '\n';
        ascii &= static_cast<unsigned char>(c) < 0x80;
    }
    if (!ascii) {
        // Broken bytes from the driver become U+FFFD, as in the workbook.
        std::size_t i = 0;
        bool broken = false;
        while (i < utf8.size()) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            const std::size_t n = b < 0x80 ? 1 : validSequence(utf8.substr(i));
            if (n == 0) {
                broken = true;
                break;
            }
            i += n;
        }
        if (broken) {
            m_fixed.clear();
            for (std::size_t j = 0; j < utf8.size();) {
                const auto b = static_cast<unsigned char>(utf8[j]);
                const std::size_t n = b < 0x80 ? 1 : validSequence(utf8.substr(j));
                if (n == 0) {
                    m_fixed += "\xEF\xBF\xBD";
                    ++m_replaced;
                    ++j;
                } else {
                    m_fixed.append(utf8.substr(j, n));
                    j += n;
                }
            }
            utf8 = m_fixed;
        }
    }
    if (quote) {
        m_buffer += '"';
    }
    if (text && looksLikeFormula(utf8)) {
        m_buffer += '\'';
    }
    if (!quote) {
        put(utf8);
        return;
    }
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

void CsvStream::put(std::string_view utf8)
{
    if (!m_cp932) {
        m_buffer.append(utf8);
        return;
    }
    if (const auto refused = m_cp932->append(utf8, m_buffer)) {
        refuse(*refused);
    }
}

void CsvStream::refuse(char32_t c) const
{
    const QString character = QString::fromUcs4(&c, 1);
    const QString column = m_column >= 1 && m_column <= m_columns.size() ? m_columns[m_column - 1]
                                                                         : QString::number(m_column);
    const QString sheet = m_files.empty() ? m_target.sheetName : m_files.back().sheet;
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

void CsvStream::flush()
{
    if (m_files.empty() || m_buffer.empty()) {
        return;
    }
    const File& f = m_files.back();
    if (const int error = writeAll(f.fd, m_buffer.data(), m_buffer.size())) {
        throw Error(ErrorKind::Workbook, failureText(f.scratch, error));
    }
    m_buffer.clear();
}

QStringList CsvStream::finalNames()
{
    if (m_files.size() == 1) {
        if (!m_outputPath.isEmpty()) {
            moveOver(m_files.front().scratch, m_outputPath);
            return { m_outputPath };
        }
        return { moveToFreeName(m_files.front().scratch, m_folder, m_baseName, QStringLiteral(".csv")) };
    }
    if (m_outputPath.isEmpty()) {
        QList<std::pair<QString, QString>> scratches;
        for (const File& f : m_files) {
            scratches << std::pair { f.scratch, QStringLiteral("-%1.csv").arg(f.sheet) };
        }
        return moveAllToFreeNames(scratches, m_folder, m_baseName);
    }
    // "out.csv" gives "out-売上.csv", "out-条件.csv", ...
    const QFileInfo named(m_outputPath);
    const QString suffix = named.suffix().isEmpty() ? QStringLiteral(".csv") : QLatin1Char('.') + named.suffix();
    const QString stem = m_outputPath.left(m_outputPath.size()
        - (named.suffix().isEmpty() ? 0 : named.suffix().size() + 1));
    QStringList paths;
    for (const File& f : m_files) {
        paths << QStringLiteral("%1-%2%3").arg(stem, f.sheet, suffix);
        (void)resolveOutputName(paths.back()); // a folder or a device there is refused before any move
    }
    QStringList moved;
    try {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            moveOver(m_files[i].scratch, paths[static_cast<qsizetype>(i)]);
            moved << paths[static_cast<qsizetype>(i)];
        }
    } catch (...) {
        // All or none: the files already moved go again.
        for (const QString& p : moved) {
            QFile::remove(p);
        }
        throw;
    }
    return paths;
}

QStringList CsvStream::finishAll(const std::function<bool()>& stillWanted)
{
    if (m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV はすでに閉じられています。"));
    }
    try {
        if (m_files.empty()) {
            setColumns({});
        }
        if (m_inRow) {
            endRow();
        }
        flush();
        // On the disk before they get their names.
        for (File& f : m_files) {
            if (::fsync(f.fd) != 0) {
                throw Error(ErrorKind::Workbook, failureText(f.scratch, errno));
            }
            const int fd = f.fd;
            f.fd = -1;
            if (::close(fd) != 0) {
                throw Error(ErrorKind::Workbook, failureText(f.scratch, errno));
            }
        }
        if (stillWanted && !stillWanted()) {
            abandon();
            return {};
        }
        const QStringList paths = finalNames();
        m_finished = true;
        syncFolder(m_folder);
        return paths;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace joken::spreadsheet

