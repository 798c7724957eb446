#pragma once

#include <QUrl>

#include <optional>

#include "model/Transcription.h"
#include "model/TranscriptionTask.h"

// Measures a picked file and makes its task, not started yet: file type, size
// and length. Reads the file: call it off the main thread. A file whose length
// cannot be read is unsupported.
TranscriptionTask makeTaskRecord(const QUrl &fileURL);
// The same, but a file whose extension is none the file-type rule knows (or
// that has none) is told by what FFmpeg finds inside (the command-line tool's rule).
TranscriptionTask makeTaskRecordOfAnyName(const QUrl &fileURL);

// A saved transcription (`json`) as a finished task: its recording is the
// file of the transcription's name beside it, measured when it is there;
// when it is not, the task names it there all the same (a missing
// recording), with the length its segments reach. nullopt with `error` set
// when the file cannot be read or is not a transcription. Reads files: call
// it off the main thread.
struct FinishedTaskRecord {
    TranscriptionTask task;
    Transcription transcription;
};
std::optional<FinishedTaskRecord> makeFinishedTaskRecord(const QUrl &transcriptionURL, QString *error);
