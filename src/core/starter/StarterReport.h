#pragma once

#include "core/connection/ConnectSettings.h"

#include <QString>
#include <QStringList>

namespace joken {

// What a new report folder is made from.
struct StarterOptions
{
    QString folder; // made when missing; must not hold MAIN.INI, PRINT.SQL, CONNECT.INI or joken yet
    ConnectSettings settings; // the data source to read; the password is never written to a file
    QString table; // the table the query reads; empty: the data source's first table
    QString program; // the joken the folder's link points to; empty: no link
    QString reference; // the file that describes every MAIN.INI key; empty: Joken's docs/tutorial.md
};

// What was made.
struct StarterResult
{
    QString table; // the table the query reads, as written in PRINT.SQL
    QStringList files; // full paths, in the order written
    QString link; // the folder's "joken" link; empty when none was made
    QStringList notes; // what the author should know (Japanese)
    // A password was given and is kept in protected form (or none was given).
    bool passwordKept = true;
    // What could not be saved of the connection settings and where the
    // password is now (Japanese); empty when all was saved.
    QStringList warnings;
};

// Makes a working report folder: a MAIN.INI placed by LAYOUT=AUTO with a
// list filled by a query (and a second list narrowed by it when the table has
// two text columns), a text, a number and a date field on two tabs, the
// workbook in STYLE=TABLE and a comment before each key; a PRINT.SQL over the
// table whose markers take the conditions in order (each as a filter that
// lets every row through at its initial value), a CONNECT.INI naming the
// data source and user, and the link "joken" to the program. Connects to
// read the table's columns. Throws joken::Error (Usage for files already
// there, Database for the data source, File for a file that cannot be
// written); nothing is left half written. A password that cannot be kept
// leaves the files made: the result says so.
StarterResult createStarterReport(const StarterOptions& options);

} // namespace joken
