#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "export/OutputFormats.h"
#include "model/Transcription.h"
#include "model/TranscriptionJsonReader.h"

// `parlune-cli export`: writes the formats again from saved transcriptions,
// without the engine.
namespace ExportCommand {

// The base name a saved transcription's files get: its media file name
// without folders and extension; empty when that would not be one plain name.
QString baseNameFor(const QString &fileName);

// A saved transcription is text of a few megabytes at most; anything past
// this is not one, and reading it would only fill the memory.
constexpr qint64 maximumTranscriptionBytes = 512LL * 1024 * 1024;

// A saved transcription ("-": standard input), read as it comes: a regular
// file (or a link to one) of at most maximumTranscriptionBytes; nothing,
// with `error` set, otherwise.
std::optional<Transcription> readTranscription(const QByteArray &file, TranscriptionJsonReader::Tokens tokens,
                                               QString *error);

// One transcription to write, and how messages name where it came from.
struct Source {
    QString shown;
    Transcription transcription;
    QByteArray path; // the file it was read from; empty for standard input and the library
};
// Writes each transcription in every format asked, into `outputDirectory`
// (or the one format to standard output), after making sure the folder takes
// them and no two share a name; the exit status.
int write(const QList<Source> &sources, const OutputFormats &formats, const QString &outputDirectory,
          bool toStandardOutput, bool failedBefore = false);

// `files` are the system's bytes; "-" reads a transcription from standard
// input. With `toStandardOutput`, the one format asked goes there instead of
// into `outputDirectory`.
int run(const QList<QByteArray> &files, const OutputFormats &formats, const QString &outputDirectory,
        bool toStandardOutput = false);

} // namespace ExportCommand
