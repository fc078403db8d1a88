#include "platform/spreadsheet/WorkbookStream.h"

#include "platform/spreadsheet/CellContent.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/ZipStream.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <charconv>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// The sheet XML goes to the compressor in blocks of about this size.
constexpr std::size_t kBlockBytes = 256 * 1024;
// Room for one more row's cell at its largest (an escaped 32,767-character text).
constexpr std::size_t kBlockCapacity = kBlockBytes + kCellTextLimit * 7 + 4096;
// Blocks waiting for the compressor at most.
constexpr std::size_t kQueueBlocks = 4;

// The text style: cellXfs index 1, built-in number format 49 ("@").
constexpr const char* kTextStyle = "1";

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at `i`: a spreadsheet program would read it as an escaped character.
bool isEscapeAt(QStringView text, qsizetype i)
{
    if (i + 7 > text.size() || text[i + 1] != u'x' || text[i + 6] != u'_') {
        return false;
    }
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text[k].unicode())) {
            return false;
        }
    }
    return true;
}

std::string xmlAttribute(const QString& text)
{
    std::string out;
    for (const char c : text.toStdString()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

char* twoDigits(char* p, int v)
{
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

char* dateDigits(char* p, int year, int month, int day)
{
    if (year < 0 || year > 9999) {
        return std::to_chars(p, p + 12, year).ptr;
    }
    p = twoDigits(p, year / 100);
    p = twoDigits(p, year % 100);
    *p++ = '/';
    p = twoDigits(p, month);
    *p++ = '/';
    return twoDigits(p, day);
}

char* timeDigits(char* p, int hour, int minute, int second)
{
    p = twoDigits(p, hour);
    *p++ = ':';
    p = twoDigits(p, minute);
    *p++ = ':';
    return twoDigits(p, second);
}

} // namespace

QString columnName(int column)
{
    QString name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.prepend(QChar(u'A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

// --- Compressor ----------------------------------------------------------------

// Takes the parts' bytes in order and writes them into the zip file, on a
// thread of its own (or at once on the caller's). The first failure is kept
// and thrown to the producer at its next call; the rest is then dropped.
class WorkbookStream::Compressor
{
public:
    Compressor(int fd, const QString& fileName, const WorkbookTarget& target)
        : m_zip(fd, fileName, target.compression, target.zip64Limit)
    {
        if (target.compressorThread) {
            m_thread = std::thread([this] { run(); });
        }
    }

    ~Compressor() { stop(); }

    void beginEntry(std::string name) { push({ Job::Begin, std::move(name) }); }
    void data(std::string&& block) { push({ Job::Data, std::move(block) }); }
    void endEntry() { push({ Job::End, {} }); }

    // Writes the central directory and waits for every byte to be written.
    void finish()
    {
        push({ Job::Finish, {} });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_finished || m_error || !m_thread.joinable(); });
        if (m_error) {
            throw *m_error;
        }
    }

    // A buffer for the next block (one the compressor is done with, if any).
    std::string takeBuffer()
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) {
            return {};
        }
        std::string b = std::move(m_free.back());
        m_free.pop_back();
        return b;
    }

    void stop() noexcept
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    struct Job
    {
        enum Kind { Begin, Data, End, Finish };
        Kind kind;
        std::string text;
    };

    void push(Job job)
    {
        if (!m_thread.joinable()) {
            if (m_error) {
                throw *m_error;
            }
            try {
                process(job);
            } catch (const Error& e) {
                m_error = e;
                throw;
            }
            return;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_jobs.size() < kQueueBlocks || m_error || m_stopping; });
        if (m_error) {
            throw *m_error;
        }
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_changed.notify_all();
    }

    void process(Job& job)
    {
        switch (job.kind) {
        case Job::Begin:
            m_zip.beginEntry(job.text);
            break;
        case Job::Data:
            m_zip.write(job.text.data(), job.text.size());
            break;
        case Job::End:
            m_zip.endEntry();
            break;
        case Job::Finish:
            m_zip.finish();
            if (!m_thread.joinable()) {
                m_finished = true;
            }
            break;
        }
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                if (m_stopping) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_changed.notify_all();
            try {
                process(job);
            } catch (const Error& e) {
                std::lock_guard lock(m_mutex);
                m_error = e;
                m_jobs.clear();
            } catch (const std::bad_alloc&) {
                std::lock_guard lock(m_mutex);
                m_error = Error(ErrorKind::OutOfMemory, QStringLiteral("メモリが不足しています。"));
                m_jobs.clear();
            }
            {
                std::lock_guard lock(m_mutex);
                if (job.kind == Job::Finish && !m_error) {
                    m_finished = true;
                }
                if (job.kind == Job::Data && m_free.size() < kQueueBlocks) {
                    job.text.clear();
                    m_free.push_back(std::move(job.text));
                }
            }
            m_changed.notify_all();
            if (m_error || m_finished) {
                // Nothing more to do; wait to be stopped.
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping; });
                return;
            }
        }
    }

    ZipStream m_zip;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::vector<std::string> m_free;
    std::optional<Error> m_error;
    bool m_finished = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// --- WorkbookStream --------------------------------------------------------------

WorkbookStream::WorkbookStream(WorkbookTarget target)
    : m_target(std::move(target))
{
    m_target.sheetRows = std::clamp(m_target.sheetRows, 2, kSheetRows);
    if (!m_target.outputPath.isEmpty()) {
        const QFileInfo out(m_target.outputPath);
        m_folder = out.absolutePath();
        if (out.isDir() && !out.isSymLink()) {
            throw Error(ErrorKind::Workbook,
                QStringLiteral("「%1」はフォルダーです。ブックのファイル名を指定してください。")
                    .arg(m_target.outputPath));
        }
    } else {
        m_folder = !m_target.folder.isEmpty() ? m_target.folder : defaultOutputFolder();
        m_target.caption = outputBaseName(m_target.caption, QDateTime::currentDateTime());
    }

    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString path = QDir(m_folder).filePath(
            QStringLiteral(".joken-%1.xlsx.part")
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_scratch = path;
        } else if (errno != EEXIST) {
            const int error = errno;
            throw Error(ErrorKind::Workbook,
                QStringLiteral("フォルダー「%1」にブックを作成できません: %2").arg(m_folder, systemError(error)));
        }
    }
    if (m_fd < 0) {
        throw Error(ErrorKind::Workbook, QStringLiteral("フォルダー「%1」にブックを作成できません。").arg(m_folder));
    }
    try {
        m_compressor = std::make_unique<Compressor>(m_fd, m_scratch, m_target);
    } catch (...) {
        abandon();
        throw;
    }
    m_block.resize(kBlockCapacity);
    m_block.clear();
}

WorkbookStream::~WorkbookStream()
{
    if (!m_finished) {
        abandon();
    }
}

void WorkbookStream::abandon() noexcept
{
    if (m_compressor) {
        m_compressor->stop();
        m_compressor.reset();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_scratch.isEmpty() && !m_finished) {
        ::unlink(QFile::encodeName(m_scratch).constData());
    }
    m_finished = true;
}

void WorkbookStream::flushBlock(bool force)
{
    if (m_block.size() < kBlockBytes && !(force && !m_block.empty())) {
        return;
    }
    std::string next = m_compressor->takeBuffer();
    next.reserve(kBlockCapacity);
    std::swap(next, m_block);
    m_compressor->data(std::move(next));
}

void WorkbookStream::writePart(const char* name, const std::string& xml)
{
    m_compressor->beginEntry(name);
    m_compressor->data(std::string(xml));
    m_compressor->endEntry();
}

void WorkbookStream::setColumns(const QStringList& names)
{
    if (m_sheetCount > 0 || m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックの見出しはすでに書き込まれています。"));
    }
    if (names.size() > kSheetColumns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("列が多すぎます (%1 列)。1 つのワークシートに入るのは %2 列までです。")
                .arg(number(names.size()), number(kSheetColumns)));
    }
    m_names = names;
    m_columnLetters.clear();
    for (int c = 1; c <= std::max<int>(1, static_cast<int>(names.size())); ++c) {
        m_columnLetters.push_back(columnName(c).toStdString());
    }
    beginSheet();
}

void WorkbookStream::beginSheet()
{
    ++m_sheetCount;
    m_sheetRow = 0;
    m_sheetOpen = true;
    flushBlock(true);
    m_compressor->beginEntry("xl/worksheets/sheet" + std::to_string(m_sheetCount) + ".xml");
    m_block += kXmlDeclaration;
    m_block += "<worksheet xmlns=\"";
    m_block += kMainNamespace;
    m_block += "\" xmlns:r=\"";
    m_block += kRelNamespace;
    m_block += "\"><sheetViews><sheetView ";
    if (m_sheetCount == 1) {
        m_block += "tabSelected=\"1\" ";
    }
    m_block += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!m_names.isEmpty()) {
        m_block += "<cols><col min=\"1\" max=\"" + std::to_string(m_names.size())
            + "\" width=\"9.140625\" style=\"" + kTextStyle + "\"/></cols>";
    }
    m_block += "<sheetData>";
    writeHeaderRow();
}

void WorkbookStream::endSheet()
{
    m_block += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
               "header=\"0.3\" footer=\"0.3\"/>";
    if (!m_names.isEmpty()) {
        // Texts in text-formatted cells are meant as text: no "number stored
        // as text" marks over the written range.
        m_block += "<ignoredErrors><ignoredError sqref=\"A1:" + m_columnLetters[m_names.size() - 1]
            + std::to_string(m_sheetRow) + "\" numberStoredAsText=\"1\"/></ignoredErrors>";
    }
    m_block += "</worksheet>";
    flushBlock(true);
    m_compressor->endEntry();
    m_sheetOpen = false;
}

void WorkbookStream::beginRow()
{
    ++m_sheetRow;
    const auto end = std::to_chars(m_rowNumber, m_rowNumber + sizeof m_rowNumber, m_sheetRow).ptr;
    m_rowNumberSize = static_cast<std::size_t>(end - m_rowNumber);
    m_block += "<row r=\"";
    m_block.append(m_rowNumber, m_rowNumberSize);
    m_block += "\">";
}

void WorkbookStream::writeHeaderRow()
{
    if (m_names.isEmpty()) {
        return;
    }
    beginRow();
    for (int c = 0; c < m_names.size(); ++c) {
        if (m_names[c].isEmpty()) {
            cellEmpty(c);
        } else {
            cellText(c, m_names[c]);
        }
    }
    m_block += "</row>";
}

void WorkbookStream::addRow(const Value* values, int count)
{
    if (m_finished || !m_sheetOpen) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
    }
    if (m_sheetRow >= m_target.sheetRows) {
        endSheet();
        beginSheet();
    }
    beginRow();
    const int n = std::min(count, static_cast<int>(m_columnLetters.size()));
    for (int c = 0; c < n; ++c) {
        cell(c, values[c]);
    }
    m_block += "</row>";
    ++m_rows;
    flushBlock();
}

void WorkbookStream::cellRef(int column)
{
    m_block += "<c r=\"";
    m_block += m_columnLetters[static_cast<std::size_t>(column)];
    m_block.append(m_rowNumber, m_rowNumberSize);
    m_block += "\" s=\"";
    m_block += kTextStyle;
    m_block += '"';
}

void WorkbookStream::cellEmpty(int column)
{
    cellRef(column);
    m_block += "/>";
}

void WorkbookStream::cellNumber(int column, double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    cellRef(column);
    m_block += "><v>";
    m_block.append(buffer, static_cast<std::size_t>(end - buffer));
    m_block += "</v></c>";
}

void WorkbookStream::cellInteger(int column, std::int64_t value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    cellRef(column);
    m_block += "><v>";
    m_block.append(buffer, static_cast<std::size_t>(end - buffer));
    m_block += "</v></c>";
}

void WorkbookStream::cellAscii(int column, const char* text, std::size_t size)
{
    cellRef(column);
    m_block += " t=\"inlineStr\"><is><t>";
    m_block.append(text, size);
    m_block += "</t></is></c>";
}

void WorkbookStream::cellText(int column, QStringView text)
{
    if (text.isEmpty()) {
        cellEmpty(column);
        return;
    }
    if (text.size() > kCellTextLimit) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("セル %1%2 の文字列が長すぎます (%3 文字)。1 つのセルに入るのは %4 文字までです。")
                .arg(QString::fromStdString(m_columnLetters[static_cast<std::size_t>(column)]))
                .arg(m_sheetRow)
                .arg(number(text.size()), number(kCellTextLimit)));
    }
    cellRef(column);
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    if (isBlank(text.front()) || isBlank(text.back())) {
        m_block += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    } else {
        m_block += " t=\"inlineStr\"><is><t>";
    }
    appendEscaped(text);
    m_block += "</t></is></c>";
}

void WorkbookStream::appendEscaped(QStringView text)
{
    const std::size_t start = m_block.size();
    // At most 7 bytes for one UTF-16 unit ("_" of an escape-like text).
    m_block.resize(start + static_cast<std::size_t>(text.size()) * 7);
    char* p = m_block.data() + start;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    auto put3 = [&p](char32_t c) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    };
    auto replace = [&]() {
        put3(0xFFFD);
        ++m_replaced;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'&':
                    std::memcpy(p, "&amp;", 5);
                    p += 5;
                    break;
                case u'<':
                    std::memcpy(p, "&lt;", 4);
                    p += 4;
                    break;
                case u'>':
                    std::memcpy(p, "&gt;", 4);
                    p += 4;
                    break;
                case u'_':
                    if (isEscapeAt(text, i)) {
                        std::memcpy(p, "_x005F", 6);
                        p += 6;
                    }
                    *p++ = '_';
                    break;
                default:
                    *p++ = static_cast<char>(c);
                }
            } else if (c == u'\t' || c == u'\n') {
                *p++ = static_cast<char>(c);
            } else if (c == u'\r') {
                std::memcpy(p, "&#13;", 5); // a literal one would be read as a line feed
                p += 5;
            } else {
                replace();
            }
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                const char32_t u = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (u >> 18));
                *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
                ++i;
            } else {
                replace(); // a lone surrogate
            }
        } else if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            replace();
        } else {
            put3(c);
        }
    }
    m_block.resize(static_cast<std::size_t>(p - m_block.data()));
}

void WorkbookStream::cell(int column, const Value& value)
{
    switch (value.index()) {
    case 0: // Empty: no cell
        return;
    case 1:
        cellText(column, std::get<QString>(value));
        return;
    case 2: {
        const std::int64_t i = std::get<std::int64_t>(value);
        constexpr std::int64_t limit = 1'000'000'000'000'000; // 10^15: 16 digits and more stay text
        if (i > -limit && i < limit) {
            cellInteger(column, i);
        } else {
            char buffer[24];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
            cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
        }
        return;
    }
    case 5: {
        const Date& d = std::get<Date>(value);
        char buffer[32];
        const char* end = dateDigits(buffer, d.year, d.month, d.day);
        cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
        return;
    }
    case 6: {
        const Time& t = std::get<Time>(value);
        char buffer[16];
        const char* end = timeDigits(buffer, t.hour, t.minute, t.second);
        cellAscii(column, buffer, static_cast<std::size_t>(end - buffer));
        return;
    }
    case 7: {
        const Timestamp& t = std::get<Timestamp>(value);
        char buffer[64];
        char* p = dateDigits(buffer, t.year, t.month, t.day);
        *p++ = ' ';
        p = timeDigits(p, t.hour, t.minute, t.second);
        if (t.fraction != 0) {
            *p++ = '.';
            std::uint32_t f = t.fraction % 1'000'000'000;
            char digits[9];
            for (int k = 8; k >= 0; --k) {
                digits[k] = static_cast<char>('0' + f % 10);
                f /= 10;
            }
            int used = 9;
            while (used > 1 && digits[used - 1] == '0') {
                --used;
            }
            std::memcpy(p, digits, static_cast<std::size_t>(used));
            p += used;
        }
        cellAscii(column, buffer, static_cast<std::size_t>(p - buffer));
        return;
    }
    case 8: {
        const QByteArray hex = std::get<QByteArray>(value).toHex().toUpper();
        if (hex.isEmpty()) {
            cellEmpty(column);
        } else if (hex.size() > kCellTextLimit) {
            cellText(column, QString::fromLatin1(hex)); // says it is too long
        } else {
            cellAscii(column, hex.constData(), static_cast<std::size_t>(hex.size()));
        }
        return;
    }
    default: { // double, Decimal: the digit rule decides
        const CellContent content = cellContent(value);
        if (content.kind == CellContent::Kind::Number) {
            cellNumber(column, content.number);
        } else if (content.kind == CellContent::Kind::Text) {
            cellText(column, content.text);
        }
        return;
    }
    }
}

QString WorkbookStream::finish()
{
    if (m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックはすでに閉じられています。"));
    }
    try {
        if (m_sheetCount == 0) {
            setColumns({});
        }
        if (m_sheetOpen) {
            endSheet();
        }
        const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const std::string when = stamp.toStdString();

        std::string sheets;
        std::string sheetRels;
        std::string overrides;
        const std::string baseName = xmlAttribute(m_target.sheetName);
        for (int i = 1; i <= m_sheetCount; ++i) {
            const std::string n = std::to_string(i);
            const std::string name = i == 1 ? baseName : baseName + " (" + n + ")";
            sheets += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            sheetRels += "<Relationship Id=\"rId" + n
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet"
                + n + ".xml\"/>";
            overrides += "<Override PartName=\"/xl/worksheets/sheet" + n
                + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        }
        const std::string styleId = "rId" + std::to_string(m_sheetCount + 1);

        writePart("xl/workbook.xml",
            std::string(kXmlDeclaration) + "<workbook xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" + kRelNamespace
                + "\"><workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>" + sheets
                + "</sheets></workbook>");
        writePart("xl/_rels/workbook.xml.rels",
            std::string(kXmlDeclaration)
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + sheetRels
                + "<Relationship Id=\"" + styleId
                + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                  "Target=\"styles.xml\"/></Relationships>");
        writePart("xl/styles.xml",
            std::string(kXmlDeclaration) + "<styleSheet xmlns=\"" + kMainNamespace
                + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                  "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                  "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                  "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                  "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                  "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                  "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                  "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                  "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
        writePart("docProps/core.xml",
            std::string(kXmlDeclaration)
                + "<cp:coreProperties "
                  "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                  "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
                  "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Joken</dc:creator>"
                  "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
                + when + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when
                + "</dcterms:modified></cp:coreProperties>");
        writePart("docProps/app.xml",
            std::string(kXmlDeclaration)
                + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                  "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                  "<Application>Joken</Application></Properties>");
        writePart("_rels/.rels",
            std::string(kXmlDeclaration)
                + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.xml\"/>"
                  "<Relationship Id=\"rId2\" "
                  "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
                  "Target=\"docProps/core.xml\"/>"
                  "<Relationship Id=\"rId3\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
                  "Target=\"docProps/app.xml\"/></Relationships>");
        writePart("[Content_Types].xml",
            std::string(kXmlDeclaration)
                + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/xl/workbook.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                + overrides
                + "<Override PartName=\"/xl/styles.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                  "<Override PartName=\"/docProps/core.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                  "<Override PartName=\"/docProps/app.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/></Types>");
        m_compressor->finish();
        m_compressor->stop();
        m_compressor.reset();

        // On the disk before it gets its name.
        if (::fsync(m_fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(m_scratch, errno));
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(m_scratch, errno));
        }
        QString path;
        if (!m_target.outputPath.isEmpty()) {
            // rename() replaces the name itself: a link there is replaced, never followed.
            path = QFileInfo(m_target.outputPath).absoluteFilePath();
            moveOver(m_scratch, path);
        } else {
            path = moveToFreeName(m_scratch, m_folder, m_target.caption);
        }
        m_finished = true;
        // The new name on the disk too (a crash now still leaves the workbook).
        const int dir = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return path;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace joken::spreadsheet
