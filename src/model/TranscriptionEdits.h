#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

#include "TextFinder.h"
#include "Transcription.h"

// The corrections a person makes to a transcription, as pure functions on
// the records: each gives the changed transcription, or says why it cannot
// be made. Offsets are UTF-16 positions in a segment's trimmed text (what
// the screens show); times are ticks. A segment whose words change loses its
// tokens, which would no longer spell them; one whose words stay keeps them.
// Every changed transcription is marked `edited`, and segments that come or
// go renumber the others' `index`; ids stay (a new segment gets a new one).
namespace TranscriptionEdits {

struct Result {
    std::optional<Transcription> transcription;
    // Why nothing changed, for the user; empty when it did, or when the edit
    // asked for the state the transcription is in already.
    QString refusal;

    bool isChanged() const { return transcription.has_value(); }
};

// The segment's text becomes `text` (trimmed). The same words are no change.
Result setText(const Transcription &transcription, std::int64_t segmentId, const QString &text);

// Two segments where there was one, cut at `cursor` in the trimmed text
// (from 1 to its length - 1). The cut happens when the word at the cursor
// was said, if the tokens carry times; else in proportion to the characters.
Result split(const Transcription &transcription, std::int64_t segmentId, qsizetype cursor);

// The segment and the one after it become one.
Result mergeWithNext(const Transcription &transcription, std::int64_t segmentId);

Result remove(const Transcription &transcription, std::int64_t segmentId);

// An empty segment after this one, in the time between it and the next (or
// the recording's end, `recordingEnd` ticks; negative when unknown).
Result insertAfter(const Transcription &transcription, std::int64_t segmentId, std::int64_t recordingEnd);

// New start and end. The start comes before the end, both lie inside the
// recording (`recordingEnd` ticks, negative when unknown), and neither may
// cross into a neighbour further than it reached already: a time that
// would pass one is refused, never moved.
Result retime(const Transcription &transcription, std::int64_t segmentId, std::int64_t start, std::int64_t end,
              std::int64_t recordingEnd);

// One match (as TextFinder found it in this transcription) replaced.
Result replace(const Transcription &transcription, const TextFinder::Match &match, const QString &replacement);

// Every match of `finder` replaced at once; `count` (when given) says how many.
Result replaceAll(const Transcription &transcription, const TextFinder &finder, const QString &replacement,
                  qsizetype *count = nullptr);

// The engine's result again: `original` (its segments), unedited.
Result revert(const Transcription &transcription, const Transcription &original);

// "00:01:02.345" as ticks (rounded to the nearest 10 ms); also "01:02.345",
// "62.3" and "1:02". Nullopt when it is no time.
std::optional<std::int64_t> parseTime(const QString &text);

// The stretch of a segment list that an edit changed: `removed`, from place
// `first` on, became `inserted`. What undo keeps of an edit, and what the
// screens redraw. Segments compare without their `index`, which follows
// from their place.
struct SegmentChange {
    qsizetype first = 0;
    QList<Segment> removed;
    QList<Segment> inserted;

    static SegmentChange between(const QList<Segment> &before, const QList<Segment> &after);
    bool isEmpty() const { return removed.isEmpty() && inserted.isEmpty(); }
    // The list after the edit, from the one before it; and back.
    QList<Segment> apply(const QList<Segment> &before) const;
    QList<Segment> undo(const QList<Segment> &after) const;
};

} // namespace TranscriptionEdits
