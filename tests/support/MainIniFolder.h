/*
 * Gives tests a report folder of their own and the MAIN.INI text to put into it. The text is built
 * first, as a plain string: the example definition, changed one key at a time, where each change
 * returns a new string that can be changed again. The folder object then writes the result as
 * UTF-8 or as raw bytes. The folder and its contents are deleted with the object, so it must
 * outlive whatever reads the file.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace joken::test {

// A temporary report folder.
class MainIniFolder
{
public:
    // Has to be spelled out, since declaring the copy constructor suppresses the implicit default
    // one. Copying is ruled out because a single object must own, and finally delete, the folder.
    MainIniFolder() = default;
    MainIniFolder(const MainIniFolder&) = delete;
    MainIniFolder& operator=(const MainIniFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString mainIni() const { return m_dir.filePath(QStringLiteral("MAIN.INI")); }

    // Writes MAIN.INI as the given bytes (no change of encoding or line ends).
    void writeBytes(const QByteArray& bytes) const
    {
        QFile f(mainIni());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(bytes);
        }
    }
    void write(const QString& text) const { writeBytes(text.toUtf8()); }

private:
    QTemporaryDir m_dir;
};

// The two-tab example definition: a label and a date field on page 1, a
// drop-down list and a number field on page 2.
inline QString exampleMainIni()
{
    return QStringLiteral("[CAPTION]\n"
                          "CAPTION=Sales by customer\n"
                          "[FORM]\n"
                          "HEIGHT=4635\n"
                          "WIDTH=7905\n"
                          "[TAB_COUNT]\n"
                          "COUNT=2\n"
                          "[TAB1]\n"
                          "CAPTION=Period\n"
                          "[TAB2]\n"
                          "CAPTION=Customer\n"
                          "[CONTROL_COUNT]\n"
                          "COUNT=4\n"
                          "[CONTROL1]\n"
                          "TYPE=LABEL\n"
                          "TOP=480\n"
                          "LEFT=360\n"
                          "TAB=1\n"
                          "CAPTION=From\n"
                          "[CONTROL2]\n"
                          "TYPE=DATE\n"
                          "TOP=780\n"
                          "LEFT=360\n"
                          "TAB=1\n"
                          "[CONTROL3]\n"
                          "TYPE=COMBO\n"
                          "TOP=480\n"
                          "LEFT=360\n"
                          "TAB=2\n"
                          "WIDTH=1815\n"
                          "ITEM_COUNT=2\n"
                          "ITEM_TEXT1=East\n"
                          "ITEM_TEXT2=West\n"
                          "[CONTROL4]\n"
                          "TYPE=NUMBER\n"
                          "TOP=1200\n"
                          "LEFT=360\n"
                          "TAB=2\n"
                          "WIDTH=1995\n"
                          "MAXLENGTH=10\n");
}

// A definition with one line replaced: `key=` inside `[section]` gets
// `value` (the line is added when the section lacks the key, the section when
// it is missing; value "<none>" removes the line).
inline QString withKey(const QString& base, const QString& section, const QString& key, const QString& value)
{
    // Lines are compared whole, so the base needs plain LF line ends; with CRLF a header would
    // carry a trailing CR and not be found.
    QStringList lines = base.split(QLatin1Char('\n'));
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    const qsizetype start = lines.indexOf(header);
    if (start < 0) {
        return base + QLatin1Char('\n') + header + QLatin1Char('\n') + key + QLatin1Char('=') + value
            + QLatin1Char('\n');
    }
    // The section runs up to the next line that starts with a bracket, or to the end of the text.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) {
        ++end;
    }
    for (qsizetype i = start + 1; i < end; ++i) {
        // The equals sign belongs to the comparison, so ITEM_TEXT1 does not match ITEM_TEXT10.
        // Only the first match in the section is changed.
        if (lines[i].startsWith(key + QLatin1Char('='))) {
            if (value == QLatin1String("<none>")) {
                lines.removeAt(i);
            } else {
                lines[i] = key + QLatin1Char('=') + value;
            }
            return lines.join(QLatin1Char('\n'));
        }
    }
    if (value != QLatin1String("<none>")) {
        // The new line goes directly before the next header. In the last section it follows the
        // empty piece that split() yields after a final line break, so a blank line stands before
        // it and no line break after it.
        lines.insert(end, key + QLatin1Char('=') + value);
    }
    // Removing a key that the section lacks also ends here, with the text unchanged.
    return lines.join(QLatin1Char('\n'));
}

inline QString exampleWith(const QString& section, const QString& key, const QString& value)
{
    return withKey(exampleMainIni(), section, key, value);
}

} // namespace joken::test
