/*
 * Splits the bytes of an INI file into lines, finds sections and keys among them, and joins the
 * lines again after edits. No line is stored in parsed form: shapeOf() works out spans into its
 * bytes whenever they are needed. Lookups go through two hashes of line numbers that are built on
 * demand, so code that inserts or erases lines has to clear m_indexed before the next lookup. Text
 * is decoded and encoded with m_encoding, which can change from CP932 to UTF-8 in the middle of an
 * edit.
 */
#include "core/settings/ProfileDocument.h"

namespace joken {
namespace {

// Line breaks are not in the set because the constructor has already cut them off. trimmedName()
// uses the same set, so a name asked for is trimmed like a name in the file.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Blanks, quotes, "=", ";" and "[" are below 0x40, so in both encodings they
// are whole characters wherever they appear; only "]" needs a walk by
// character (it can be the second byte of a CP932 character).
struct Span
{
    // Half-open byte offsets into a line's content; begin == end means an empty name or value.
    qsizetype begin = 0;
    qsizetype end = 0;
};

Span trimmed(const QByteArray& bytes, Span span)
{
    while (span.begin < span.end && isBlank(bytes[span.begin])) {
        ++span.begin;
    }
    while (span.end > span.begin && isBlank(bytes[span.end - 1])) {
        --span.end;
    }
    return span;
}

// Other covers blank lines, comments and text with neither a leading "[" nor an "=". Lookups pass
// over such lines, but toBytes() still writes them.
enum class LineKind { Other, Section, Key };

struct LineShape
{
    LineKind kind = LineKind::Other;
    Span name;
    Span value;
};

// Judges a line by its first non-blank byte, then by its first "=". For "  Name = a=b " the name
// span covers "Name" and the value span "a=b".
LineShape shapeOf(const QByteArray& line, TextEncoding encoding)
{
    LineShape shape;
    const Span all = trimmed(line, Span { 0, line.size() });
    if (all.begin == all.end || line[all.begin] == ';') {
        return shape;
    }
    if (line[all.begin] == '[') {
        // A header with no "]" is still a section, named by the rest of the line. Whatever follows
        // the "]" is ignored.
        qsizetype pos = all.begin + 1;
        while (pos < line.size() && line[pos] != ']') {
            pos += characterLength(line, pos, encoding);
        }
        shape.kind = LineKind::Section;
        shape.name = trimmed(line, Span { all.begin + 1, pos });
        return shape;
    }
    // The first "=" splits the line, so a value may contain more of them. A line that starts with
    // "=" becomes a key with an empty name.
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) {
        return shape;
    }
    shape.kind = LineKind::Key;
    shape.name = trimmed(line, Span { all.begin, equals });
    shape.value = trimmed(line, Span { equals + 1, line.size() });
    return shape;
}

QString textOf(const QByteArray& line, Span span, TextEncoding encoding)
{
    return decodeText(line.mid(span.begin, span.end - span.begin), encoding);
}

// Adds 0x20 to A to Z ("K", 0x4B, becomes "k", 0x6B). Letters outside ASCII, full-width ones
// included, keep their case and so must match exactly.
QChar foldAscii(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 0x20) : c;
}

QString trimmedName(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    // The test against 0x80 has to come before the cast to char, which drops the upper byte and
    // would take U+0120 for a space.
    const auto blank = [](QChar c) { return c.unicode() < 0x80 && isBlank(char(c.unicode())); };
    while (begin < end && blank(name[begin])) {
        ++begin;
    }
    while (end > begin && blank(name[end - 1])) {
        --end;
    }
    return name.mid(begin, end - begin);
}

// A line break inside a written name or value would make further lines.
QString singleLine(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

ProfileDocument::ProfileDocument() = default;

ProfileDocument::ProfileDocument(const QByteArray& fileBytes)
    : m_encoding(detectEncoding(fileBytes))
{
    const qsizetype size = fileBytes.size();
    // The mark is skipped here and put back by toBytes(). Left in the first line, it would hide a
    // leading "[" from shapeOf().
    qsizetype pos = byteOrderMark(m_encoding).size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && fileBytes[end] != '\n' && fileBytes[end] != '\r') {
            ++end;
        }
        qsizetype next = end;
        if (next < size) {
            // For "a\r\nb" end is 1 and next becomes 3. Without the look-ahead the "\n" would
            // count as an empty line of its own.
            next += fileBytes[next] == '\r' && next + 1 < size && fileBytes[next + 1] == '\n' ? 2 : 1;
        }
        m_lines.push_back(Line { fileBytes.mid(pos, end - pos), fileBytes.mid(end, next - end) });
        pos = next;
    }
}

static QString foldedName(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        c = foldAscii(c);
    }
    return folded;
}

void ProfileDocument::buildSectionIndex() const
{
    m_sectionIndex.clear();
    m_keyIndex.clear();
    const auto count = static_cast<qsizetype>(m_lines.size());
    QString open;
    bool haveOpen = false;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray& line = m_lines[size_t(i)].content;
        const LineShape shape = shapeOf(line, m_encoding);
        if (shape.kind != LineKind::Section) {
            continue;
        }
        // Any header ends the section open before it, even one that repeats an earlier name.
        if (haveOpen) {
            m_sectionIndex[open].end = i;
            haveOpen = false;
        }
        const QString name = foldedName(textOf(line, shape.name, m_encoding));
        // A repeated name gets no range, so lookups and edits do not reach the keys below the
        // second header.
        if (!m_sectionIndex.contains(name)) {
            m_sectionIndex.insert(name, Range { i, count });
            open = name;
            haveOpen = true;
        }
    }
    m_indexed = true;
}

// Hands out a copy of the range, which goes stale once lines are inserted or erased above its end.
bool ProfileDocument::findSection(const QString& section, Range* range) const
{
    const QString wanted = trimmedName(section);
    // A header "[]" is indexed under the empty name, but this test keeps it out of reach.
    if (wanted.isEmpty()) {
        return false;
    }
    if (!m_indexed) {
        buildSectionIndex();
    }
    const auto it = m_sectionIndex.constFind(foldedName(wanted));
    if (it == m_sectionIndex.constEnd()) {
        return false;
    }
    *range = it.value();
    return true;
}

// The range must fit the current lines: its header number selects the key table, which is filled
// from the range on first use. Returns a line number, or -1 when the key is not there.
qsizetype ProfileDocument::findKey(const Range& range, const QString& key) const
{
    // After an erase this rebuild also discards the key tables with the old line numbers, before
    // one of them is consulted below.
    if (!m_indexed) {
        buildSectionIndex();
    }
    auto keys = m_keyIndex.find(range.header);
    if (keys == m_keyIndex.end()) {
        QHash<QString, qsizetype> first;
        for (qsizetype i = range.header + 1; i < range.end; ++i) {
            const QByteArray& line = m_lines[size_t(i)].content;
            const LineShape shape = shapeOf(line, m_encoding);
            if (shape.kind == LineKind::Key) {
                const QString name = foldedName(textOf(line, shape.name, m_encoding));
                if (!first.contains(name)) {
                    first.insert(name, i); // the first of repeated keys is the one read
                }
            }
        }
        keys = m_keyIndex.insert(range.header, std::move(first));
    }
    return keys->value(foldedName(trimmedName(key)), -1);
}

QString ProfileDocument::value(const QString& section, const QString& key) const
{
    Range range {};
    if (trimmedName(key).isEmpty() || !findSection(section, &range)) {
        return {};
    }
    const qsizetype index = findKey(range, key);
    if (index < 0) {
        return {};
    }
    const QByteArray& line = m_lines[size_t(index)].content;
    Span span = shapeOf(line, m_encoding).value;
    // Two bytes are needed, or a lone quote would serve as both the opening and the closing one.
    // Blanks were trimmed before this step, so blanks inside the quotes survive.
    if (span.end - span.begin >= 2) {
        const char first = line[span.begin];
        if ((first == '"' || first == '\'') && line[span.end - 1] == first) {
            ++span.begin;
            --span.end;
        }
    }
    // Bytes are counted from behind the opening quote. With two-byte characters, 511 of them make
    // 1022 bytes; the next would reach 1024 and is left out whole.
    qsizetype cut = span.begin;
    while (cut < span.end) {
        const qsizetype next = cut + characterLength(line, cut, m_encoding);
        if (next - span.begin > kMaxValueBytes) {
            break;
        }
        cut = next;
    }
    return decodeText(line.mid(span.begin, cut - span.begin), m_encoding);
}

QStringList ProfileDocument::sectionNames() const
{
    QStringList names;
    for (const Line& line : m_lines) {
        const LineShape shape = shapeOf(line.content, m_encoding);
        if (shape.kind == LineKind::Section) {
            names << textOf(line.content, shape.name, m_encoding);
        }
    }
    return names;
}

QList<ProfileDocument::KeyLine> ProfileDocument::keyLines() const
{
    QList<KeyLine> keys;
    QString section;
    for (const Line& line : m_lines) {
        const LineShape shape = shapeOf(line.content, m_encoding);
        if (shape.kind == LineKind::Section) {
            section = textOf(line.content, shape.name, m_encoding);
        } else if (shape.kind == LineKind::Key && shape.name.begin < shape.name.end) {
            keys.append({ section, textOf(line.content, shape.name, m_encoding),
                textOf(line.content, shape.value, m_encoding) });
        }
    }
    return keys;
}

bool ProfileDocument::removeKey(const QString& section, const QString& key)
{
    Range range {};
    if (trimmedName(key).isEmpty() || !findSection(section, &range)) {
        return false;
    }
    // Every copy goes, so that the value written next is the one read back.
    bool removed = false;
    // Each erase moves the later lines up by one, so the index is dropped and findKey() builds it
    // again. The range stays usable because its header lies above the erased line; its end moves
    // back by one so that it does not reach into the next section.
    for (qsizetype index = findKey(range, key); index >= 0; index = findKey(range, key)) {
        m_lines.erase(m_lines.begin() + index);
        m_indexed = false;
        --range.end;
        removed = true;
    }
    return removed;
}

// Does not look for an existing copy of the key. A caller that replaces a value has to call
// removeKey() first, or the older line, standing earlier, would still be the one read.
bool ProfileDocument::appendKey(const QString& section, const QString& key, const QString& value)
{
    const QString sectionName = trimmedName(singleLine(section));
    const QString keyName = trimmedName(singleLine(key));
    if (sectionName.isEmpty() || keyName.isEmpty()) {
        return false;
    }
    const QString keyText = keyName + QLatin1Char('=') + singleLine(value);
    const QString headerText = QLatin1Char('[') + sectionName + QLatin1Char(']');
    QByteArray keyLine;
    QByteArray headerLine;
    if (!encodeLine(keyText, &keyLine) || !encodeLine(headerText, &headerLine)) {
        return false;
    }

    Range range {};
    if (!findSection(section, &range)) {
        insertLine(static_cast<qsizetype>(m_lines.size()), headerLine);
        insertLine(static_cast<qsizetype>(m_lines.size()), keyLine);
        return true;
    }
    // After the section's last key, so that blank lines and comments that
    // lead into the next section stay with it.
    qsizetype after = range.header;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (shapeOf(m_lines[size_t(i)].content, m_encoding).kind == LineKind::Key) {
            after = i;
        }
    }
    insertLine(after + 1, keyLine);
    return true;
}

// May convert the whole document as a side effect, so m_encoding can differ after the call.
bool ProfileDocument::encodeLine(const QString& text, QByteArray* bytes)
{
    if (encodeText(text, m_encoding, bytes)) {
        return true;
    }
    if (m_encoding != TextEncoding::Cp932) {
        return false;
    }
    // Rather than lose characters, the whole file becomes UTF-8.
    convertToUtf8();
    return encodeText(text, m_encoding, bytes);
}

void ProfileDocument::convertToUtf8()
{
    m_indexed = false;
    // Every line has to be decoded with the old encoding, so m_encoding changes only after the
    // loop.
    for (Line& line : m_lines) {
        line.content = decodeText(line.content, m_encoding).toUtf8();
    }
    m_encoding = TextEncoding::Utf8;
}

void ProfileDocument::insertLine(qsizetype index, const QByteArray& content)
{
    const QByteArray ending = newLineEnding();
    // A last line without an ending would run into the new one: "a=1" and "b=2" would be written
    // as "a=1b=2".
    if (index > 0 && m_lines[size_t(index - 1)].ending.isEmpty()) {
        m_lines[size_t(index - 1)].ending = ending;
    }
    m_lines.insert(m_lines.begin() + index, Line { content, ending });
    m_indexed = false;
}

// The first ending found stands for the whole file, even when the file mixes several. With none to
// copy, "\n" is used.
QByteArray ProfileDocument::newLineEnding() const
{
    for (const Line& line : m_lines) {
        if (!line.ending.isEmpty()) {
            return line.ending;
        }
    }
    return QByteArrayLiteral("\n");
}

QByteArray ProfileDocument::toBytes() const
{
    QByteArray bytes = byteOrderMark(m_encoding);
    for (const Line& line : m_lines) {
        bytes += line.content;
        bytes += line.ending;
    }
    return bytes;
}

} // namespace joken
