#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "export/OutputFormats.h"

// `parlune-cli library`: the application's library of kept transcriptions,
// for scripts. `list` prints a line a task; `export` writes a stored
// transcription's formats as `export` writes a saved one's.
namespace LibraryCommand {

// "ID\tSTATE\tADDED\tLENGTH\tNAME": the task's id, done, failed, canceled,
// waiting (not started) or interrupted, when it was added (UTC, ISO 8601),
// its length in seconds and its file's name. Control characters in a name
// are written escaped (\t, \n, \\, \xHH), so that every task is one line.
int list(const QString &libraryPath);

// The tasks named by their id (or its first eight characters, or more), or
// by their file's name with or without its extension; a name more than one
// task has is refused with their ids.
int exportTasks(const QString &libraryPath, const QStringList &names, const OutputFormats &formats,
                const QString &outputDirectory, bool toStandardOutput);

// A name as one line of text: control characters escaped, as GNU tools quote names.
QString escaped(const QString &text);

} // namespace LibraryCommand
