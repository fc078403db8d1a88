#pragma once

#include "core/connection/ConnectSettings.h"
#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/ConditionValues.h"
#include "core/report/ReportObserver.h"
#include "core/report/ReportOutcome.h"
#include "core/report/WorkbookPlan.h"
#include "core/report/WorkbookWriter.h"
#include "platform/odbc/Odbc.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <stop_token>

namespace joken {

// One report folder for the life of a front end: its definition (MAIN.INI),
// its connection (CONNECT.INI and the kept password) and the prepared query
// (PRINT.SQL). print() runs the report for a set of condition values and
// tells how it ended; front ends only show the messages and map the outcome.
// Nothing here shows anything. Not for use from two threads at once, except
// that a list may be filled (listEntries) on another thread than Print's:
// the two take turns on the connection.
class ReportRun
{
public:
    explicit ReportRun(QString folder);
    ~ReportRun(); // closes the connection
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    const QString& folder() const { return m_folder; }
    QString mainIniPath() const;
    QString printSqlPath() const;
    QString connectIniPath() const;
    // The files that make up the report (MAIN.INI, PRINT.SQL, CONNECT.INI,
    // the link that starts the window), whether they exist or not.
    QStringList ownFiles() const;

    // Where a workbook given by name goes (relative to the working folder),
    // as the kernel resolves it. Throws joken::Error (Workbook, with the
    // name as its place) for a name that may not be written: a folder, pipe,
    // device or socket (also through a link), or one of ownFiles() (also by
    // another name for the same file). print() checks it again.
    QString checkedOutputPath(const QString& given) const;

    // Where MAIN.INI's [OUTPUT] FILE_NAME puts the workbook of a run that
    // started at `when`: its date fields filled, under `folder` (empty: the
    // documents folder), missing folders made. Empty without FILE_NAME.
    // Throws joken::Error (Workbook) when a folder cannot be made.
    QString fileNamePath(const QDateTime& when, const QString& folder = {}) const;

    // Reads MAIN.INI (again). Throws joken::Error at the first value that
    // cannot be used; its place names the file, section, key and value. On
    // an error the definition loaded before stays as it was.
    const ConditionDefinition& loadDefinition();
    // Puts back a definition loaded before (a window that could not show a
    // newer one goes on with the one it shows).
    // Its workbook plan comes back with it.
    void restoreDefinition(ConditionDefinition definition)
    {
        m_definition = std::move(definition);
        m_plan = m_planBefore;
    }
    // The definition last loaded. Throws Usage before the first load.
    const ConditionDefinition& definition() const;
    // The workbook's layout as MAIN.INI gave it at the last load.
    const WorkbookPlan& workbookPlan() const { return m_plan; }
    // The values a new window starts with: each control's DEFAULT (a date
    // formula evaluated for today), else a list's first entry, "0", today,
    // nothing.
    ConditionValues initialValues() const;
    // The values the window starts with: initialValues(), and where MAIN.INI
    // says [FORM] REMEMBER=1 the values of the last written Print that still
    // fit their controls. `listEntries` (when given) receives each list's
    // remembered entry, also one not (yet) in the list.
    ConditionValues startingValues(QHash<int, QString>* listEntries = nullptr) const;

    // Whether a written Print keeps its values for startingValues() when
    // MAIN.INI says [FORM] REMEMBER=1. Off unless a front end asks (the
    // window does; a scheduled run uses the defaults and keeps nothing).
    void setRemembersValues(bool remembers) { m_remembersValues = remembers; }
    bool remembersValues() const { return m_remembersValues; }

    // CONNECT.INI is there.
    bool hasSavedSettings() const;
    // CONNECT.INI's data source and user with the password kept for it. May
    // wait on the desktop's keyring: keep it off a window's thread.
    ConnectSettings savedSettings() const;
    // Opens the connection (closing it first when open). Throws joken::Error
    // (Database) with the driver's words, never with the password; SQLSTATE
    // HYT01 when TIMEOUT passed first, HY008 when stop was requested on
    // `abandon`'s source first (from any thread). A connect given up goes on
    // in the driver (connectsStillRunning()).
    // Once connected with CONNECT.INI's clear PWD= key (an older file), the
    // password moves into protected keeping and the key is removed; when
    // that fails the key stays, and the warnings returned say so (the
    // connection stands either way).
    QList<ReportMessage> connect(const ConnectSettings& settings, std::stop_token abandon = {});
    // Saves settings that connected: data source and user in CONNECT.INI,
    // the password in protected form only. Throws joken::Error (File) when
    // CONNECT.INI is a link, a folder or a device: nothing is saved then.
    // Returns warnings for every part that could not be saved, saying
    // where the password is now.
    QList<ReportMessage> saveSettings(const ConnectSettings& settings);
    bool isConnected() const { return m_connection.isOpen(); }
    // Closes the connection. Never fails.
    void disconnect() noexcept;

    // Asks the database to stop the query print() is waiting for, until it
    // has given its first row (PostgreSQL's driver sends a cancel request,
    // MariaDB's KILL QUERY, SQLite's interrupts it); rows being read stop at
    // the observer's cancel. print() then ends as cancelled when the
    // observer asks for a cancel, else with the driver's cancel error. The
    // one call that may come from another thread, at any time.
    void cancelQuery() noexcept;

    // Query list `index`'s entries as the user sees them for the parents'
    // `values`: ITEM_ALL, the ITEM_TEXTk, then the first column of every row
    // of its ITEM_SQL (as the workbook would show it, in the query's order),
    // run with ITEM_PARAMS' values. It runs read-only on the report's
    // connection and rolled back after, never at the same time as print()
    // (either waits for the other); cancelQuery() stops it until its first
    // row, a stop requested on `stop` before it runs and between its rows.
    // Throws joken::Error: Database with the SQLSTATE and MAIN.INI's
    // [CONTROLi] ITEM_SQL named (HY008 when stopped), InvalidSetting for a
    // text that does not only read, Usage without a connection.
    QStringList listEntries(const ConditionDefinition& definition, int index, const ConditionValues& values,
        std::stop_token stop = {});

    // The tab MAIN.INI names for control `index` at this moment (the file
    // may have been edited since it was loaded). Throws joken::Error
    // (TypeMismatch, Overflow) with the place.
    int tabOf(int index) const;

    // The report: checks the values, reads PRINT.SQL anew, runs it with the
    // values as parameters and writes the workbook (to `target`; its caption
    // is the window caption).
    ReportOutcome print(const ConditionValues& values, ReportObserver& observer, WorkbookOptions target = {});

private:
    struct PlannedQuery;

    // Runs `sql` with the values of the query's conditions (every condition,
    // each multi-choice list's marker written out per ticked entry; or the
    // chosen ones in their order). A cancel the observer asks for once the
    // markers are written out stops it before the database is asked.
    odbc::Cursor runQuery(const QString& sql, const ConditionValues& values, const PlannedQuery& query,
        ReportObserver& observer);
    // The query's cursor; nothing when it failed or was stopped, as `outcome` then says.
    std::optional<odbc::Cursor> startQuery(const QString& sql, const ConditionValues& values,
        const PlannedQuery& query, ReportObserver& observer, ReportOutcome& outcome);
    QList<PlannedQuery> plannedQueries() const;
    // A query of the report that would need more values than the
    // connected database takes (a long multi-choice list). Chooses the
    // lists that pass their entries as their own query instead
    // (m_listsByQuery).
    std::optional<ConditionRefusal> tooManyValuesFor(const ConditionValues& values);
    // Whether `sql` (a list's ITEM_SQL) describes exactly one column.
    bool givesOneColumn(const QString& sql);
    // The conditions sheet's rows: each condition, the data source, the time, the rows per sheet.
    QList<QList<values::Value>> conditionRows(const ConditionValues& values, const QDateTime& started,
        const QList<std::pair<QString, qint64>>& sheetRows) const;
    void endTransaction() noexcept;

    QString m_folder;
    std::optional<ConditionDefinition> m_definition;
    WorkbookPlan m_plan;
    WorkbookPlan m_planBefore; // the plan before the last load, for restoreDefinition()
    QString m_dataSource; // the data source last connected to
    odbc::Connection m_connection;
    std::optional<odbc::Statement> m_command; // prepared at the first Print, kept while its text stays
    QSet<int> m_listsByQuery; // this Print's lists passed as their ITEM_SQL (queryCall)
    bool m_remembersValues = false;
    std::mutex m_connectionUse; // Print and the lists' fills take turns
};

} // namespace joken
