/*
 * Makes corrections to a transcription without touching the one passed in. An edit finds its
 * segment by id, checks the request, alters a copy and hands that copy to changed(), which marks
 * it edited, renumbers the places and settles the ids; revert() skips that step because it
 * restores the engine's own records. Three outcomes share the Result type: a new transcription, a
 * refusal with a reason, or an empty Result when the edit asks for what is there already.
 * SegmentChange then reduces two segment lists to the one stretch that differs, so an edit can be
 * replayed or undone without keeping whole lists.
 */
#include "TranscriptionEdits.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace TranscriptionEdits {

namespace {

// Free functions have no QObject class to take a translation context from, so it is named here by
// hand; changing it would lose the translations stored under that name.
QString tr(const char *text)
{
    return QCoreApplication::translate("TranscriptionEdits", text);
}

Result refused(const QString &why)
{
    return Result{std::nullopt, why};
}

// Takes the edited copy by value so that callers can move it in. The edits need not care about
// `index` or new ids themselves: whatever they inserted or removed is put in order here.
Result changed(Transcription transcription)
{
    transcription.edited = true;
    for (qsizetype i = 0; i < transcription.segments.size(); ++i)
        transcription.segments[i].index = i;
    // A segment handed in with id -1 gets its real id here. split() and insertAfter() rely on
    // this.
    transcription.settleSegmentIds();
    return Result{std::move(transcription), QString()};
}

// Added to an offset in the trimmed text, this count gives the offset in the segment's raw text.
qsizetype leadingSpace(const QString &text)
{
    qsizetype count = 0;
    while (count < text.size() && text.at(count).isSpace())
        ++count;
    return count;
}

// Where each token's text starts in the segment's untrimmed text; empty
// when the tokens do not spell it.
std::vector<qsizetype> tokenOffsets(const Segment &segment)
{
    std::vector<qsizetype> offsets;
    qsizetype at = 0;
    for (const Token &token : segment.tokens) {
        offsets.push_back(at);
        // A marker takes the offset of the text that follows it and moves nothing on: "[_BEG_]", "
        // Hi", " you" over " Hi you" give 0, 0 and 3.
        if (token.isMarker())
            continue;
        // One token that differs from the text makes the offsets behind it meaningless, so the
        // whole list is given up rather than cut short. mid() past the end gives a shorter view,
        // which fails the comparison too.
        if (QStringView(segment.text).mid(at, token.text.size()) != token.text)
            return {};
        at += token.text.size();
    }
    // Tokens that spell only the beginning of the text do not count either.
    if (at != segment.text.size())
        return {};
    return offsets;
}

// When the token that starts at `cut` was said, strictly inside the segment.
std::optional<std::int64_t> spokenTime(const Segment &segment, const std::vector<qsizetype> &offsets, qsizetype cut)
{
    for (size_t i = 0; i < offsets.size(); ++i) {
        const Token &token = segment.tokens[qsizetype(i)];
        if (offsets[i] != cut || token.isMarker())
            continue;
        // A time on or outside the segment's borders would leave one half empty or reversed, so it
        // is turned down and split() falls back to the proportional time.
        if (token.data.startTime > segment.startTime && token.data.startTime < segment.endTime)
            return token.data.startTime;
        return std::nullopt;
    }
    return std::nullopt;
}

// Whether the cut falls between two tokens, so each half keeps its own.
qsizetype tokenCut(const Segment &segment, const std::vector<qsizetype> &offsets, qsizetype cut)
{
    // Gives the index of the first spoken token of the second half, or -1 when the cut lies within
    // a token. Markers at the same offset are passed over and so stay with the first half.
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] == cut && !segment.tokens[qsizetype(i)].isMarker())
            return qsizetype(i);
    }
    return -1;
}

std::optional<qsizetype> find(const Transcription &transcription, std::int64_t segmentId)
{
    const qsizetype at = transcription.indexOfSegment(segmentId);
    return at < 0 ? std::nullopt : std::optional(at);
}

// 372345 ticks become "01:02:03.450". The count must not be negative, as ClockTime requires.
QString timeOf(std::int64_t ticks)
{
    const ClockTime time = ClockTime::fromTicks(ticks);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(time.hours, 2, 10, QLatin1Char('0'))
        .arg(time.minutes, 2, 10, QLatin1Char('0'))
        .arg(time.seconds, 2, 10, QLatin1Char('0'))
        .arg(time.milliseconds, 3, 10, QLatin1Char('0'));
}

QString missing()
{
    //: editing: the segment to change is not in the transcription (any more)
    return tr("The segment is not in the transcription.");
}

} // namespace

Result setText(const Transcription &transcription, std::int64_t segmentId, const QString &text)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    const QString words = trimmedText(text);
    // Compared trimmed, because the engine's text often carries a space in front. Unchanged words
    // leave the raw text and its tokens as they are.
    if (words == trimmedText(transcription.segments[*at].text))
        return {};
    Transcription edited = transcription;
    Segment &segment = edited.segments[*at];
    segment.text = words;
    // The old tokens spell the old words; tokenOffsets() would reject them from now on.
    segment.tokens.clear();
    return changed(std::move(edited));
}

Result split(const Transcription &transcription, std::int64_t segmentId, qsizetype cursor)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    const Segment &whole = transcription.segments[*at];
    const qsizetype lead = leadingSpace(whole.text);
    const QString trimmed = trimmedText(whole.text);
    // Both ends are excluded so that each half keeps at least one visible character.
    if (cursor <= 0 || cursor >= trimmed.size())
        //: editing: splitting a segment with the cursor at its first or last character
        return refused(tr("Place the cursor inside the text to split it there."));
    // The spaces before the cursor start the second half, as the engine's
    // tokens carry the space before their word.
    qsizetype cut = lead + cursor;
    // In "Hello world" with the cursor at 6, before the "w", the cut moves back to 5: the halves
    // are "Hello" and " world", and a token " world" starts exactly there. The loop ends above
    // `lead`, since the first trimmed character is no space.
    while (cut > lead && whole.text.at(cut - 1).isSpace())
        --cut;
    const std::vector<qsizetype> offsets = tokenOffsets(whole);
    const qsizetype tokenAt = offsets.empty() ? -1 : tokenCut(whole, offsets, cut);
    // Measured in the trimmed text, so outer spaces take no time: a segment from 100 to 300 with
    // 10 characters and the cursor at 4 is cut at 100 + 200 * 4 / 10 = 180. Multiplying before
    // dividing keeps the integer division from losing the fraction.
    const std::int64_t proportional =
        whole.startTime + (whole.endTime - whole.startTime) * std::int64_t(cursor) / std::int64_t(trimmed.size());
    const std::int64_t time = (tokenAt >= 0 ? spokenTime(whole, offsets, cut) : std::nullopt)
                                  .value_or(std::clamp(proportional, whole.startTime, whole.endTime));

    // Both halves begin as full copies, so each keeps the speaker. The first also keeps the id,
    // and the second asks for a new one with -1.
    Segment first = whole;
    Segment second = whole;
    first.text = whole.text.left(cut);
    second.text = whole.text.mid(cut);
    first.endTime = time;
    second.startTime = time;
    second.id = -1;
    // Tokens are shared out only when the cut falls between two of them; a token cut in half would
    // spell neither side.
    if (tokenAt >= 0) {
        first.tokens = whole.tokens.mid(0, tokenAt);
        second.tokens = whole.tokens.mid(tokenAt);
    } else {
        first.tokens.clear();
        second.tokens.clear();
    }
    Transcription edited = transcription;
    edited.segments[*at] = std::move(first);
    edited.segments.insert(*at + 1, std::move(second));
    return changed(std::move(edited));
}

Result mergeWithNext(const Transcription &transcription, std::int64_t segmentId)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    if (*at + 1 >= transcription.segments.size())
        //: editing: "Merge with Next" on the last segment
        return refused(tr("The last segment has no next one to merge with."));
    // These refer to the unedited transcription, which stays unchanged while the merged segment is
    // built from them.
    const Segment &first = transcription.segments[*at];
    const Segment &second = transcription.segments[*at + 1];
    Segment merged = first;
    const bool joined =
        first.text.isEmpty() || second.text.isEmpty() || first.text.back().isSpace() || second.text.front().isSpace();
    merged.text = joined ? first.text + second.text : first.text + u' ' + second.text;
    // The first segment may reach beyond the second when they overlap, so the later end counts. Id
    // and start time are the first one's.
    merged.endTime = std::max(first.endTime, second.endTime);
    // Tokens still spell the text only when both halves had theirs and
    // nothing came between them.
    const bool spelled = !tokenOffsets(first).empty() && !tokenOffsets(second).empty();
    // A space put in between belongs to no token, so the joined tokens would no longer spell the
    // text. If one half has no usable tokens, the other's are dropped as well, since a partial
    // list fails tokenOffsets().
    merged.tokens = joined && spelled ? first.tokens + second.tokens : QList<Token>();
    // Two different speakers leave the merged segment with none rather than crediting one with the
    // other's words.
    if (first.speaker != second.speaker)
        merged.speaker.reset();
    Transcription edited = transcription;
    edited.segments[*at] = std::move(merged);
    edited.segments.removeAt(*at + 1);
    return changed(std::move(edited));
}

Result remove(const Transcription &transcription, std::int64_t segmentId)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    Transcription edited = transcription;
    edited.segments.removeAt(*at);
    return changed(std::move(edited));
}

Result insertAfter(const Transcription &transcription, std::int64_t segmentId, std::int64_t recordingEnd)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    const Segment &before = transcription.segments[*at];
    // Two seconds, or what there is before the next segment or the end.
    constexpr std::int64_t newLength = 200;
    std::int64_t end = before.endTime + newLength;
    // After a segment ending at 500 the new one would run to 700; a next segment starting at 620
    // shortens it to 620.
    if (*at + 1 < transcription.segments.size())
        end = std::min(end, transcription.segments[*at + 1].startTime);
    if (recordingEnd >= 0)
        end = std::min(end, recordingEnd);
    Segment inserted;
    inserted.id = -1;
    inserted.startTime = before.endTime;
    // When the next segment or the recording's end lies before this segment's end, the new one has
    // length zero instead of a negative length.
    inserted.endTime = std::max(end, before.endTime);
    inserted.speaker = before.speaker;
    Transcription edited = transcription;
    edited.segments.insert(*at + 1, std::move(inserted));
    return changed(std::move(edited));
}

Result retime(const Transcription &transcription, std::int64_t segmentId, std::int64_t start, std::int64_t end,
              std::int64_t recordingEnd)
{
    const std::optional<qsizetype> at = find(transcription, segmentId);
    if (!at)
        return refused(missing());
    const Segment &segment = transcription.segments[*at];
    // Tested before the limits, so confirming times that already break one of them is no refusal.
    if (start == segment.startTime && end == segment.endTime)
        return {};
    if (start < 0)
        //: editing: a segment's new start is before the recording's beginning
        return refused(tr("A segment cannot start before the recording."));
    if (recordingEnd >= 0 && end > recordingEnd)
        //: editing: a segment's new end is past the recording; TIME is its length, like 00:02:05.000
        return refused(tr("A segment cannot end after the recording, at %1.").arg(timeOf(recordingEnd)));
    if (start >= end)
        //: editing: a segment's new start is not before its end
        return refused(tr("A segment's start must come before its end."));
    // A neighbour limits a time only where the segment did not overlap it already.
    if (*at > 0) {
        const Segment &previous = transcription.segments[*at - 1];
        // With a previous segment ending at 500 and this one starting at 480, the limit is 480:
        // the present overlap may stay or shrink, but not grow. Without overlap the limit is the
        // previous end.
        const std::int64_t earliest = std::min(previous.endTime, segment.startTime);
        if (start < earliest)
            //: editing: a new start would pass the previous segment; TIME is where that one ends
            return refused(tr("The start would pass the previous segment, which ends at %1.").arg(timeOf(earliest)));
    }
    if (*at + 1 < transcription.segments.size()) {
        const Segment &next = transcription.segments[*at + 1];
        // The mirror image for the end: the later of the next start and the present end is the
        // limit.
        const std::int64_t latest = std::max(next.startTime, segment.endTime);
        if (end > latest)
            //: editing: a new end would pass the next segment; TIME is where that one starts
            return refused(tr("The end would pass the next segment, which starts at %1.").arg(timeOf(latest)));
    }
    Transcription edited = transcription;
    edited.segments[*at].startTime = start;
    edited.segments[*at].endTime = end;
    return changed(std::move(edited));
}

Result replace(const Transcription &transcription, const TextFinder::Match &match, const QString &replacement)
{
    const std::optional<qsizetype> at = find(transcription, match.segmentId);
    if (!at)
        return refused(missing());
    QString text = trimmedText(transcription.segments[*at].text);
    // Offsets count in the trimmed text, so it must be trimmed before they are checked. The match
    // has to stem from the segment's present words; a range that reaches past them is refused.
    if (match.start < 0 || match.length <= 0 || match.start + match.length > text.size())
        return refused(missing());
    text.replace(match.start, match.length, replacement);
    // Going through setText() gives the same trimming, token handling and no-change answer as
    // typing the new words.
    return setText(transcription, match.segmentId, text);
}

Result replaceAll(const Transcription &transcription, const TextFinder &finder, const QString &replacement,
                  qsizetype *count)
{
    qsizetype replaced = 0;
    Transcription edited = transcription;
    // Each segment is searched once and rebuilt from the pieces between its matches, so text that
    // came from `replacement` is not searched again. The ranges must come in ascending order
    // without overlap.
    for (Segment &segment : edited.segments) {
        const QString trimmed = trimmedText(segment.text);
        const QList<TextFinder::Range> ranges = finder.find(trimmed);
        if (ranges.isEmpty())
            continue;
        QString text;
        qsizetype from = 0;
        for (const TextFinder::Range &range : ranges) {
            text += QStringView(trimmed).mid(from, range.start - from);
            text += replacement;
            from = range.start + range.length;
        }
        text += QStringView(trimmed).mid(from);
        replaced += ranges.size();
        // A replacement equal to what it replaces still counts as replaced, but the segment keeps
        // its tokens.
        if (text == trimmed)
            continue;
        segment.text = trimmedText(text);
        segment.tokens.clear();
    }
    // Written before the no-change return, so the caller gets a count in that case too, 0
    // included.
    if (count)
        *count = replaced;
    if (edited.segments == transcription.segments)
        return {};
    return changed(std::move(edited));
}

Result revert(const Transcription &transcription, const Transcription &original)
{
    // Both conditions are needed: segments edited back to the original by hand still carry the
    // edited mark, which reverting clears.
    if (!transcription.edited && transcription.segments == original.segments)
        return {};
    // Only the segments and the mark go back; all other fields stay those of the present
    // transcription.
    Transcription reverted = transcription;
    reverted.segments = original.segments;
    reverted.edited = false;
    return Result{std::move(reverted), QString()};
}

std::optional<std::int64_t> parseTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(?:(?:(\d+):)?(\d{1,2}):)?(\d+)(?:[.,](\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::int64_t hours = match.captured(1).toLongLong();
    const std::int64_t minutes = match.captured(2).toLongLong();
    const std::int64_t seconds = match.captured(3).toLongLong();
    // The digits are a decimal fraction, so they are filled up on the right: ".3" means 300 ms,
    // not 3.
    const QString fraction = match.captured(4).leftJustified(3, u'0');
    const std::int64_t milliseconds = match.captured(4).isEmpty() ? 0 : fraction.toLongLong();
    // Only a part with a larger unit before it is held to 59: "62.3" and "90:00" pass, "1:62" does
    // not.
    if ((match.hasCaptured(2) && seconds > 59) || (match.hasCaptured(1) && minutes > 59) || hours > 1'000'000)
        return std::nullopt;
    // "01:02.345" is 62345 ms and gives 6235 ticks; "01:02.344" gives 6234.
    const std::int64_t total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    // Half a tick rounds up.
    return (total + 5) / 10;
}

namespace {

// Leaves out `index`. Otherwise one inserted segment would make all those behind it count as
// changed.
bool sameSegment(const Segment &a, const Segment &b)
{
    return a.id == b.id && a.startTime == b.startTime && a.endTime == b.endTime && a.text == b.text
           && a.speaker == b.speaker && a.tokens == b.tokens;
}

QList<Segment> replaced(const QList<Segment> &segments, qsizetype first, qsizetype count, const QList<Segment> &with)
{
    QList<Segment> result;
    result.reserve(segments.size() - count + with.size());
    result.append(segments.mid(0, first));
    result.append(with);
    result.append(segments.mid(first + count));
    // With equal counts nobody moves and the places stay right. Otherwise everything from `first`
    // on is renumbered; the segments before it never move.
    if (count != with.size()) {
        for (qsizetype i = first; i < result.size(); ++i)
            result[i].index = i;
    }
    return result;
}

} // namespace

SegmentChange SegmentChange::between(const QList<Segment> &before, const QList<Segment> &after)
{
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && sameSegment(before[prefix], after[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix, or with repeated segments one could be counted
    // from both ends. [A, B, C] against [A, X, C] gives prefix 1 and suffix 1, so B is removed and
    // X inserted at place 1.
    while (suffix < shorter - prefix
           && sameSegment(before[before.size() - 1 - suffix], after[after.size() - 1 - suffix]))
        ++suffix;
    SegmentChange change;
    change.first = prefix;
    change.removed = before.mid(prefix, before.size() - prefix - suffix);
    change.inserted = after.mid(prefix, after.size() - prefix - suffix);
    return change;
}

// Only the changed stretch is stored; the rest comes from the list passed in, which must therefore
// be the state the change was taken from.
QList<Segment> SegmentChange::apply(const QList<Segment> &before) const
{
    return replaced(before, first, removed.size(), inserted);
}

// The same replacement with the two lists exchanged: as many segments as were inserted make way
// for the removed ones.
QList<Segment> SegmentChange::undo(const QList<Segment> &after) const
{
    return replaced(after, first, inserted.size(), removed);
}

} // namespace TranscriptionEdits
