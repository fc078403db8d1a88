#pragma once

#include "core/settings/TextEncoding.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace joken {

// A profile (INI) file held as its lines, each kept as the bytes it had, so
// that a rewrite changes only the lines it must. Sections start with
// "[name]"; a key line is "name=value"; a line whose first non-blank
// character is ";" is a comment; other lines are kept but mean nothing.
// Names match regardless of ASCII letter case; the first matching section
// and the first matching key in it win.
class ProfileDocument
{
public:
    // A new, empty file: UTF-8 without a byte-order mark.
    ProfileDocument();
    // An existing file's bytes; the encoding is detected.
    explicit ProfileDocument(const QByteArray& fileBytes);

    // The value with blanks and one pair of enclosing quotes dropped, cut at
    // kMaxValueBytes in the file's encoding without splitting a character.
    // The empty text when the section or key is missing.
    QString value(const QString& section, const QString& key) const;

    // The file as written, for a reader of every line (a check for keys
    // nobody reads): names and values with the blanks around them dropped,
    // quotes kept and nothing cut, repeats included, in file order.
    struct KeyLine
    {
        QString section; // the section it stands in; empty before the first one
        QString key;
        QString value;
    };
    QStringList sectionNames() const;
    // A line "=value" has no name: no lookup can reach it, and it is left out.
    QList<KeyLine> keyLines() const;

    // Removes the key from its section. True when a line was removed.
    bool removeKey(const QString& section, const QString& key);

    // Writes "key=value" as the last key of the section, adding the section
    // at the end when missing. A value that a CP932 file cannot hold turns
    // the file into UTF-8. False when nothing could be written.
    bool appendKey(const QString& section, const QString& key, const QString& value);

    QByteArray toBytes() const;
    TextEncoding encoding() const { return m_encoding; }

    static constexpr qsizetype kMaxValueBytes = 1023;

private:
    struct Line
    {
        QByteArray content; // without its line ending
        QByteArray ending; // "\r\n", "\n", "\r" or nothing on the last line
    };
    struct Range
    {
        qsizetype header; // index of the section line
        qsizetype end; // one past its last line
    };

    bool findSection(const QString& section, Range* range) const;
    qsizetype findKey(const Range& range, const QString& key) const;
    bool encodeLine(const QString& text, QByteArray* bytes);
    void convertToUtf8();
    void insertLine(qsizetype index, const QByteArray& content);
    QByteArray newLineEnding() const;

    void buildSectionIndex() const;

    TextEncoding m_encoding = TextEncoding::Utf8;
    std::vector<Line> m_lines;
    // First range of each section by its ASCII-folded name, built at the
    // first lookup so that reading many keys of a large file stays linear;
    // dropped whenever lines change.
    mutable QHash<QString, Range> m_sectionIndex;
    // First line of each key by its folded name, per section header line,
    // made at the first lookup in that section (a list of 10,000 entries is
    // read in one pass, not one pass per entry); dropped with the sections'.
    mutable QHash<qsizetype, QHash<QString, qsizetype>> m_keyIndex;
    mutable bool m_indexed = false;
};

} // namespace joken
