#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace joken {

// One key of a profile (INI) file, with the Windows profile rules: names match
// regardless of case, blanks around names and values and one pair of
// enclosing quotes are dropped, anything missing reads as the empty text,
// values are cut at 1023 bytes in the file's encoding. Never fails.
QString iniValue(const QString& path, const QString& section, const QString& key);

// Removes the key (every copy of it in the section), then writes it with the
// value as the section's last key (an empty value still writes "key="; line
// breaks in names and value are dropped so the entry stays one line). A
// CP932 file that cannot hold the value is rewritten as UTF-8. Creates the file and the section when missing;
// other lines stay as they were; the file's encoding and permissions are kept; the file is replaced
// atomically. Only a regular file (or a missing one) is written: a symbolic
// link, a folder or a device is left alone, and a link is never followed.
// Throws joken::Error (File, with the file, section and key as its place)
// when the file is not written; the old file is then whole.
void putIniValue(const QString& path, const QString& section, const QString& key, const QString& value);

// The removal alone (the first half of putIniValue). A missing file or key
// is nothing to do. Throws as putIniValue.
void removeIniKey(const QString& path, const QString& section, const QString& key);

// Several keys of one section in one rewrite: each key is removed, then
// written again when it has a value. Throws as putIniValue.
struct IniEdit
{
    QString key;
    std::optional<QString> value; // nothing: only removed
};
void editIniSection(const QString& path, const QString& section, const QList<IniEdit>& edits);

// One reading of a profile file, for a task that looks up many keys (a
// window definition reads thousands): the file is read once, every lookup
// follows the rules of iniValue. Edits made afterwards are not seen.
class ProfileDocument;

class ProfileSnapshot
{
public:
    explicit ProfileSnapshot(const QString& path);
    ~ProfileSnapshot();
    ProfileSnapshot(ProfileSnapshot&&) noexcept;
    ProfileSnapshot& operator=(ProfileSnapshot&&) noexcept;

    const QString& path() const { return m_path; }
    // As iniValue: the empty text for anything missing or unreadable.
    QString value(const QString& section, const QString& key) const;

private:
    QString m_path;
    std::unique_ptr<const ProfileDocument> m_document; // null: no readable file
};

// True when the file can be opened for reading (a trailing "/" is dropped
// first; a directory gives false). Never fails.
bool fileExists(const QString& path);

} // namespace joken
