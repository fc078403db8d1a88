#pragma once

#include <QString>

namespace joken {

// What the window's status bar says about a MAIN.INI that builds but has
// things `joken-batch --check` warns about (an unknown TYPE, a control off
// the page, keys nobody reads, ...).
struct DefinitionNotice
{
    QString summary; // the count and the first finding; empty when there is nothing to say
    QString details; // every finding, one a line
};

// Runs the core's check of the file at `mainIniPath` (MAIN.INI alone: no
// connection, no query) and words its warnings for the status bar.
DefinitionNotice noticeOfDefinition(const QString& mainIniPath);

} // namespace joken
