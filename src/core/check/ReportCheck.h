#pragma once

#include "core/connection/ConnectSettings.h"
#include "core/definition/ConditionDefinition.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace joken {

class ReportRun;

// One thing the check found in a report folder.
struct CheckFinding
{
    enum class Severity {
        Error, // the report cannot run (or the window cannot be built) until it is mended
        Warning, // it runs, but not as the author probably meant
        Note, // for information
    };
    Severity severity = Severity::Error;
    // A fixed word for tools ("control-type", "marker-count", ...); never a text to show.
    QString code;
    ErrorPlace place; // file (full path), section, key, value as read
    QString message; // what is wrong (Japanese)
    QString advice; // what to write instead (Japanese); may be empty
    int line = 0; // 1-based line of the file it is about (PRINT.SQL); 0: none
    int column = 0; // 1-based, in characters; 0: none
};

// Marker N of PRINT.SQL and the condition that fills it.
struct MarkerLink
{
    int marker = 0; // 1-based, in text order
    int condition = 0; // CONTROL number; 0: no condition is left for this marker
    QString typeWord; // the condition's TYPE
    int tab = 0;
    QString tabCaption;
    QString label; // the nearest label before it on its tab
    bool inQuery = true; // false: a condition beyond the query's last marker
    int line = 0; // where the marker stands in PRINT.SQL; 0: not known
    int column = 0;
    QString lineText; // that line of PRINT.SQL, trimmed
    QString excerpt; // the same cut to about 40 characters around the marker, for a person
};

// A column of the query's result and how the workbook will hold it.
struct ColumnPlan
{
    QString name;
    QString typeName; // the database's own type name
    int sqlType = 0;
    enum class Written { Number, Text, Date, DateTime };
    Written written = Written::Text;
};

// Everything a check of a report folder found out.
struct CheckReport
{
    QString folder;
    QList<CheckFinding> findings;
    std::optional<ConditionDefinition> definition; // MAIN.INI as the window would build it
    QString dataSource; // the one connected to (or tried)
    bool connected = false;
    bool prepared = false;
    int markerCount = -1; // the driver's count of `?` markers; -1: not known
    int conditionCount = 0; // the conditions that take a marker
    QList<MarkerLink> markers;
    bool columnsKnown = false;
    QList<ColumnPlan> columns;

    // True when nothing found stops the report from running.
    bool canRun() const;
    int count(CheckFinding::Severity severity) const;
};

// Reads MAIN.INI and returns every problem in it, in file order, not only
// the first: each names its section, key and value and says what to write
// instead (allowed TYPE words, valid ranges, the tab numbers that exist).
// `definition` receives what the window would build when the file loads.
QList<CheckFinding> checkDefinitionFile(
    const QString& mainIniPath, std::optional<ConditionDefinition>* definition = nullptr);

// Checks the whole folder of `run`: MAIN.INI, CONNECT.INI, PRINT.SQL; then
// connects with `settings` (none: the folder's CONNECT.INI could not give
// any) on a connection of its own, prepares the query without running it,
// pairs its markers with the conditions and describes its result; and
// checks where the workbook goes (`outputPath`, a name given for it; empty:
// where the window puts workbooks), naming what a killed run left there.
// Never throws for what it finds; it shows nothing.
CheckReport checkReportFolder(const ReportRun& run, const std::optional<ConnectSettings>& settings,
    const QString& outputPath = {});

// One finding as the text report words it, without its severity:
// "MAIN.INI [CONTROL3] TYPE=CHECK: <message>".
QString checkFindingLine(const CheckFinding& finding);

// The report as Japanese text for a person, one finding or list row a line.
QString checkReportText(const CheckReport& report);

// The report as a JSON document (UTF-8) for tools.
QByteArray checkReportJson(const CheckReport& report);

// Where a page of the window ends, in twips from the page origin, for a
// window of the given outer size: controls beyond it are cut off.
struct PageExtent
{
    int width = 0;
    int height = 0;
};
PageExtent pageExtentOf(float outerWidth, float outerHeight);

} // namespace joken
