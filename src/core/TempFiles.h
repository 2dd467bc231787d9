#pragma once
// Files and folders a run of a program keeps in a temporary folder while it works (a
// typed select's rows, statements handed to a script's process, a benchmark's copy of a
// document): named "<prefix>-<process id>-XXXXXX" after the process that made them, so
// that what a killed process left behind is known by that process having ended. The
// next start takes them away (RemoveLeft); those of a process still running stay.

#include <QString>

namespace TempFiles {

// The prefixes of what the program itself keeps in the system's temporary folder.
inline constexpr const char* SelectRows = "quarnel-select";
inline constexpr const char* Statements = "quarnel-statements";

// The name pattern of a QTemporaryFile or QTemporaryDir in `folder` for this process:
// "<folder>/<prefix>-<process id>-XXXXXX".
QString Pattern(const QString& folder, const QString& prefix);
// The same in the system's temporary folder.
QString Pattern(const QString& prefix);

// Takes away what processes of this user that have ended left in `folder` under
// `prefix` (files and folders named as Pattern names them); what a running process (or
// one that is not this user's to ask about) keeps, links, and any other name stay.
void RemoveLeft(const QString& folder, const QString& prefix);
// What ended runs of the program left in the system's temporary folder (every prefix
// above), as the program starts.
void RemoveLeftByEndedRuns();

} // namespace TempFiles
