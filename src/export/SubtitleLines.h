#pragma once

#include <QList>
#include <QString>

#include "model/Transcription.h"

// Subtitle cues of one short line each, for players that show a long segment
// as a wall of text: a segment is cut at word boundaries (inside a word only
// when that word alone is too long) into pieces that follow one another over
// the segment's time. A step of its own before the subtitle encoders, which
// then write the pieces as they write segments.
namespace SubtitleLines {

struct Piece {
    QString text; // one line, without line breaks
    qsizetype start = 0; // where it starts in the segment's trimmed text
};

// The line's length as people count it: characters as shown (a letter with
// its accents, an emoji with its modifiers), not UTF-16 units.
qsizetype visibleLength(const QString &text);

// The trimmed text cut into lines of at most `maxLength` visible characters,
// filled word by word; white space between words becomes one space. Empty for
// a text that is empty after trimming.
QList<Piece> pieces(const QString &text, int maxLength);

// The transcription with every segment cut into pieces of at most
// `maxLength` visible characters (less the "Name: " a speaker's cues begin
// with), renumbered from 0. Each piece starts where
// its first word was said when the segment's tokens are timed, else at its
// share of the segment by length; the first starts at the segment's start,
// the last ends at its end, and each ends where the next starts. A
// `maxLength` below 1 gives the transcription unchanged.
Transcription split(const Transcription &transcription, int maxLength);

} // namespace SubtitleLines
