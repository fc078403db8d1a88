#pragma once

// The parts of the MAIN.INI check (checkDefinitionFile): the file as the
// window reads it, and what one part hands to the next.

#include "core/check/ReportCheck.h"
#include "core/settings/ProfileDocument.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>

namespace joken::check {

using Severity = CheckFinding::Severity;

// MAIN.INI as the window reads it, and the findings about it, in the order found.
class MainIniChecker
{
public:
    MainIniChecker(const QString& path, const QByteArray& bytes, QList<CheckFinding>& findings)
        : m_path(path)
        , m_document(bytes)
        , m_sections(m_document.sectionNames())
        , m_keys(m_document.keyLines())
        , m_findings(findings)
    {
        // Looked up once per control: a set, so that 32,767 controls stay quick.
        for (const QString& name : std::as_const(m_sections)) {
            m_foldedSections.insert(name.toCaseFolded());
        }
    }

    const QString& path() const { return m_path; }
    QString text(const QString& section, const QString& key) const { return m_document.value(section, key); }
    // The sections and keys the file really holds, in file order (names as
    // written), for keys nobody reads and sections nobody uses.
    const QStringList& sections() const { return m_sections; }
    const QList<ProfileDocument::KeyLine>& keys() const { return m_keys; }
    bool hasSection(const QString& section) const
    {
        return m_foldedSections.contains(section.toCaseFolded());
    }

    void add(Severity severity, const char* code, const QString& section, const QString& key,
        const QString& value, const QString& message, const QString& advice)
    {
        m_findings << CheckFinding { severity, QLatin1String(code),
            ErrorPlace { m_path, section, key, value }, message, advice };
    }

    // A whole number from `low` to `high`. Reports and gives nullopt when it is not.
    std::optional<int> integer(const QString& section, const QString& key, int low, int high,
        const QString& meaning, Severity severity = Severity::Error);

private:
    QString m_path;
    ProfileDocument m_document;
    QStringList m_sections;
    QSet<QString> m_foldedSections;
    QList<ProfileDocument::KeyLine> m_keys;
    QList<CheckFinding>& m_findings;
};

// "CONTROL" and 3: "CONTROL3".
QString numbered(const char* word, int n);

// An ITEM_TEXTk key (k from 1, as the loader reads them); k is its first capture.
const QRegularExpression& itemKeyPattern();

// The window's outer size as [FORM] gives it; nothing where it is no number.
struct FormSize
{
    std::optional<float> width;
    std::optional<float> height;
    bool autoLayout = false; // LAYOUT=AUTO: TOP, LEFT, HEIGHT and WIDTH may be left out

    bool known() const { return width && height; }
    PageExtent page() const { return known() ? pageExtentOf(*width, *height) : PageExtent {}; }
};

// A control as it stands on its page, for the overlap check.
struct Box
{
    int index, tab, left, top, width, height;
    bool label;
};

// What the walk over the controls hands to the later checks.
struct ControlWalk
{
    QHash<QString, std::pair<QString, int>> types; // section (upper case) -> TYPE, ITEM_COUNT
    QList<Box> placed;
};

} // namespace joken::check
