#pragma once

#include <QString>

namespace joken {

// One key of a profile (INI) file, with the Windows profile rules: names match
// regardless of case, blanks around names and values and one pair of
// enclosing quotes are dropped, anything missing reads as the empty text,
// values are cut at 1023 bytes in the file's encoding. Never fails.
QString GetIniValue(const QString& path, const QString& section, const QString& key);

// Removes the key (every copy of it in the section), then writes it with the
// value as the section's last key (an empty value still writes "key="; line
// breaks in names and value are dropped so the entry stays one line). A
// CP932 file that cannot hold the value is rewritten as UTF-8. Creates the file and the section when missing;
// other lines stay as they were; the file's encoding and permissions are kept; the file is replaced
// atomically. Never fails (a failed write is lost in silence).
void PutIniValue(const QString& path, const QString& section, const QString& key, const QString& value);

// The removal alone (the first half of PutIniValue). Never fails.
void RemoveIniKey(const QString& path, const QString& section, const QString& key);

// While one exists, GetIniValue reads each file once and answers later
// lookups from that reading (a window definition reads thousands of keys).
// Writes through PutIniValue/RemoveIniKey drop the file from it. Keep it to
// one task: edits made by others meanwhile are not seen.
class ProfileReadCache
{
public:
    ProfileReadCache();
    ~ProfileReadCache();
    ProfileReadCache(const ProfileReadCache&) = delete;
    ProfileReadCache& operator=(const ProfileReadCache&) = delete;
};

// True when the file can be opened for reading (a trailing "/" is dropped
// first; a directory gives false). Never fails.
bool FileExists(const QString& path);

} // namespace joken
