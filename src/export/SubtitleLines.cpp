#include "SubtitleLines.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Where each visible character of `text` starts, and the text's end.
QList<qsizetype> graphemeBoundaries(const QString &text)
{
    QList<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at <= text.size(); at = finder.toNextBoundary())
        boundaries.append(at);
    return boundaries;
}

struct Word {
    qsizetype start;
    QString text;
};

QList<Word> words(const QString &text)
{
    QList<Word> result;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !text.at(at).isSpace())
            ++at;
        if (at > start)
            result.append({start, text.mid(start, at - start)});
    }
    return result;
}

bool everyLineFits(const QString &text, int maxLength)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return std::all_of(lines.begin(), lines.end(),
                       [maxLength](const QString &line) { return SubtitleLines::visibleLength(line) <= maxLength; });
}

// The time each character of the trimmed text was said, from the tokens'
// own times; nullopt when the tokens are untimed or do not spell the text.
std::optional<std::vector<std::int64_t>> characterTimes(const Segment &segment, const QString &trimmed)
{
    QString joined;
    std::vector<std::int64_t> times;
    for (const Token &token : segment.tokens) {
        if (token.isMarker())
            continue;
        if (token.data.startTime < 0)
            return std::nullopt;
        joined += token.text;
        times.insert(times.end(), size_t(token.text.size()), token.data.startTime);
    }
    if (trimmedText(joined) != trimmed)
        return std::nullopt;
    qsizetype leading = 0;
    while (joined.at(leading).isSpace())
        ++leading;
    return std::vector<std::int64_t>(times.begin() + leading, times.begin() + leading + trimmed.size());
}

// Where each piece starts, and the last one's end: the segment's start and
// end at either side, never going back in time between them.
std::vector<std::int64_t> pieceTimes(const Segment &segment, const QString &trimmed,
                                     const QList<SubtitleLines::Piece> &pieces)
{
    const std::int64_t start = segment.startTime;
    const std::int64_t end = std::max(segment.endTime, start);
    const auto spoken = characterTimes(segment, trimmed);
    std::vector<std::int64_t> times{start};
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const qsizetype at = pieces[i].start;
        const std::int64_t t =
            spoken ? (*spoken)[size_t(at)] : start + (end - start) * std::int64_t(at) / std::int64_t(trimmed.size());
        times.push_back(std::clamp(t, times.back(), end));
    }
    times.push_back(segment.endTime);
    return times;
}

} // namespace

namespace SubtitleLines {

qsizetype visibleLength(const QString &text)
{
    return graphemeBoundaries(text).size() - 1;
}

QList<Piece> pieces(const QString &text, int maxLength)
{
    const QString trimmed = trimmedText(text);
    QList<Piece> result;
    Piece line;
    qsizetype lineLength = 0;
    const auto flush = [&] {
        if (lineLength > 0)
            result.append(line);
        line = Piece();
        lineLength = 0;
    };
    for (const Word &word : words(trimmed)) {
        const qsizetype length = visibleLength(word.text);
        if (lineLength > 0 && lineLength + 1 + length <= maxLength) {
            line.text += u' ' + word.text;
            lineLength += 1 + length;
            continue;
        }
        flush();
        if (length <= maxLength) {
            line = Piece{word.text, word.start};
            lineLength = length;
            continue;
        }
        // A word longer than a line is cut between its characters; its last
        // part may take the next words.
        const QList<qsizetype> boundaries = graphemeBoundaries(word.text);
        for (qsizetype from = 0; from + 1 < boundaries.size(); from += maxLength) {
            flush();
            const qsizetype to = std::min(from + maxLength, boundaries.size() - 1);
            line = Piece{word.text.mid(boundaries[from], boundaries[to] - boundaries[from]),
                         word.start + boundaries[from]};
            lineLength = to - from;
        }
    }
    flush();
    return result;
}

Transcription split(const Transcription &transcription, int maxLength)
{
    if (maxLength < 1)
        return transcription;
    Transcription result = transcription;
    result.segments.clear();
    std::int64_t index = 0;
    for (const Segment &segment : transcription.segments) {
        const QString trimmed = trimmedText(segment.text);
        // The cue's text begins with its speaker ("Ann: "): the line holds both.
        const int room = segment.speaker
                             ? std::max(1, maxLength - int(visibleLength(*segment.speaker + QLatin1String(": "))))
                             : maxLength;
        const QList<Piece> cut = everyLineFits(trimmed, room) ? QList<Piece>() : pieces(trimmed, room);
        if (cut.size() < 2) {
            Segment whole = segment;
            whole.index = index++;
            if (cut.size() == 1)
                whole.text = cut.constFirst().text;
            result.segments.append(std::move(whole));
            continue;
        }
        const std::vector<std::int64_t> times = pieceTimes(segment, trimmed, cut);
        for (qsizetype i = 0; i < cut.size(); ++i) {
            Segment piece;
            piece.index = index++;
            piece.startTime = times[size_t(i)];
            piece.endTime = times[size_t(i) + 1];
            piece.text = cut[i].text;
            piece.speaker = segment.speaker;
            result.segments.append(std::move(piece));
        }
    }
    return result;
}

} // namespace SubtitleLines
