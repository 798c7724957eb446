#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "export/OutputFormats.h"
#include "export/OutputPlan.h"

// Exit statuses of the command-line tool.
enum ExitStatus {
    exitSuccess = 0,
    exitFailure = 1,
    exitUsage = 2
};

namespace CliSupport {

// The text with every control character written out ("\n", "\t", "\r",
// "\x1b"), as GNU tools quote names: a file name with an escape sequence or
// a line break must neither drive the terminal nor fake a line of its own.
QString terminalSafe(const QString &text);

// "parlune-cli: SUBJECT: message" (or without the subject) on standard
// error, control characters written out.
void printError(const QString &subject, const QString &message);
// What the user should know about a subject that is not an error, as errors
// are shown; nothing when quiet.
void printNote(const QString &subject, const QString &message);
void printError(const QString &message);
// Prints the message and a pointer to --help; returns exitUsage.
int usageError(const QString &message);

// Notes and the live line are left out; errors are still shown.
void setQuiet(bool quiet);
bool isQuiet();

// Standard output carries results only (outputs asked for with "-o -", the
// language list): what else writes there (the engine's echo of its segments,
// its lines about threads) goes to standard error when verbose and nowhere
// otherwise. Call once, before anything is written.
void reserveStandardOutput(bool verbose);
// Writes results to standard output; false, with the reason kept, when they
// could not be written (a closed pipe, a full disk).
bool writeResult(const QByteArray &bytes);
// Empty while every result was written; else why not.
QString resultError();

// A whole file, read by the system's name for it (relative to the working
// folder); "-" reads standard input to its end. Nullopt, with the system's
// reason in `error`, when it cannot be read.
std::optional<QByteArray> readFile(const QByteArray &path, QString *error);

bool stderrIsTerminal();
// Columns of the terminal on standard error; 80 when it does not say.
int terminalWidth();
// The columns a text takes on a terminal: wide characters two, combining
// marks none.
int displayWidth(const QString &text);
// "NAME  DETAIL" in at most `width` columns: the name loses characters in
// its middle ("long…name.wav") when both do not fit.
QString fitLine(const QString &name, const QString &detail, int width);
// Replaces the current terminal line on standard error.
void showLiveLine(const QString &line);
void clearLiveLine();

// Prints an output plan's problem as the tool's errors read; returns its
// exit status (exitFailure for the folder, exitUsage for the names).
int report(const OutputPlan::Problem &problem);
// Writes the first format asked to standard output; the error text when it could not.
std::optional<QString> writeToStandardOutput(const OutputFormats &formats, const Transcription &transcription,
                                             const QString &baseName);

} // namespace CliSupport
