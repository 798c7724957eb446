#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "Transcription.h"

// The saved form of a whole transcription: keys named as the record fields.
// On input, a segment's or token's "tokens" and "speaker" may be missing, and
// so may "shortfall" (written as null when the recording was read whole);
// "detectedLanguage" is written only when known and may be missing or null;
// "task" ("translate") only for a translation, and missing means "transcribe".
// A segment's "id" may be missing too (files written before segments had
// ids); such a segment, or one whose id an earlier one has, gets a new one.
//
// Written compact (no white space between the parts) unless indentation is
// asked for, each float as the shortest decimal that reads back as it, and
// the members of every object in the order of their keys: the same
// transcription always gives the same bytes, and a file ends with a line break.
namespace TranscriptionJson {

enum class Layout {
    compact,
    indented
};

QByteArray encode(const Transcription &transcription, Layout layout = Layout::compact);
// The whole document read at once (TranscriptionJsonReader reads one as it
// comes); nullopt with `error` set when the bytes are not a transcription.
std::optional<Transcription> decode(const QByteArray &json, QString *error = nullptr);

} // namespace TranscriptionJson
