#pragma once

#include "platform/spreadsheet/CsvEncoding.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace joken::batch {

struct BatchOptions
{
    QString reportFolder;
    QString outputFile; // -o; empty: the window's folder and name rule
    std::optional<spreadsheet::CsvEncoding> encoding; // --encoding: over MAIN.INI's ENCODING=
    QMap<int, QStringList> settings; // --set N=VALUE, by condition index, values in the order given
    std::optional<QString> dsn; // --dsn
    std::optional<QString> uid; // --uid
    std::optional<int> timeoutSeconds; // --timeout; 0: no limit
    bool passwordFromStdin = false;
    bool list = false;
    bool check = false;   // --check: check the folder, run nothing
    bool json = false;    // --json: the check, or the run's result, as JSON
    QStringList mailTo;   // --mail-to, in the order given
    QString mailFrom;     // --mail-from; empty: sendmail's own (the user)
    bool mailOnFailure = false; // --mail-on-failure: a failed run mails its errors
    bool newReport = false; // --new: make a starter report in the folder
    QString table;        // --table: the table of the starter report
    bool quiet = false;
    bool help = false;
    std::optional<QString> schedule; // --schedule CALENDAR: write systemd units instead of running
    bool unschedule = false; // --unschedule: remove them
    QStringList scheduledArguments; // the options the scheduled run takes, as given (not -o, folder)
};

// The command line's bytes as texts. Throws joken::Error (Usage) for an
// argument that is not UTF-8: no byte is turned into another character.
QStringList decodeArguments(const QList<QByteArray>& arguments);

// Parses the command line (without the program name). Throws joken::Error
// with a Japanese description for anything it cannot use.
BatchOptions parseBatchOptions(const QStringList& arguments);

// The --help text, Japanese then English.
QString batchHelpText();

} // namespace joken::batch
