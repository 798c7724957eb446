#include "Transcription.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

QString trimmedText(const QString &text)
{
    // QChar::isSpace covers Unicode category Z, U+0009–U+000D and U+0085,
    // which is exactly the set to trim.
    return text.trimmed();
}

namespace {

bool isNonSpeechScalar(char32_t c)
{
    switch (c) {
    case U'♪':
    case U'♫':
    case U'♬':
    case U'♩':
    case U'*':
    case U'~':
    case U'-':
    case U'—':
    case U'–':
    case U'.':
    case U'…':
    case U' ': return true;
    default: return false;
    }
}

QStringList graphemes(const QString &text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

bool isWholeAnnotation(const QStringList &characters, QStringView open, QStringView close)
{
    if (characters.size() < 2 || characters.first() != open || characters.last() != close)
        return false;
    for (qsizetype i = 1; i + 1 < characters.size(); ++i) {
        if (characters[i] == open)
            return false;
    }
    return true;
}

} // namespace

bool Segment::isNonSpeech() const
{
    const QString trimmed = trimmedText(text);
    if (trimmed.isEmpty())
        return true;

    const QList<uint> scalars = trimmed.toUcs4();
    if (std::all_of(scalars.begin(), scalars.end(), [](uint c) { return isNonSpeechScalar(c); }))
        return true;

    const QStringList characters = graphemes(trimmed);
    return isWholeAnnotation(characters, u"[", u"]") || isWholeAnnotation(characters, u"(", u")");
}

QString Transcription::text() const
{
    QStringList parts;
    parts.reserve(segments.size());
    for (const Segment &segment : segments) {
        QString trimmed = trimmedText(segment.text);
        if (!trimmed.isEmpty())
            parts.append(std::move(trimmed));
    }
    return parts.join(QLatin1Char(' '));
}

void Transcription::settleSegmentIds()
{
    std::int64_t highest = -1;
    for (const Segment &segment : std::as_const(segments))
        highest = std::max(highest, segment.id);
    QSet<std::int64_t> taken;
    for (Segment &segment : segments) {
        if (segment.id < 0 || taken.contains(segment.id))
            segment.id = ++highest;
        taken.insert(segment.id);
    }
}

qsizetype Transcription::indexOfSegment(std::int64_t id) const
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].id == id)
            return i;
    }
    return -1;
}

ClockTime ClockTime::fromTicks(std::int64_t ticks)
{
    if (ticks < 0) {
        qFatal("ClockTime::fromTicks: negative tick count %lld", static_cast<long long>(ticks));
    }
    const auto t = static_cast<std::uint64_t>(ticks);
    ClockTime time;
    time.milliseconds = (t % 100) * 10;
    const std::uint64_t s = t / 100;
    time.hours = s / 3600;
    time.minutes = (s % 3600) / 60;
    time.seconds = s % 60;
    time.totalSeconds = double(time.milliseconds) * 0.001 + double(time.hours) * 3600 + double(time.minutes) * 60
                        + double(time.seconds);
    return time;
}

size_t qHash(const TokenData &v, size_t seed) noexcept
{
    return qHashMulti(seed, v.id, v.tid, v.probability, v.logProbability, v.timestampProbability,
                      v.sumTimestampProbabilities, v.startTime, v.endTime, v.voiceLength);
}

namespace {

size_t hashSpeaker(const std::optional<QString> &speaker, size_t seed)
{
    return speaker ? qHashMulti(seed, 1, *speaker) : qHashMulti(seed, 0);
}

} // namespace

size_t qHash(const Token &v, size_t seed) noexcept
{
    return hashSpeaker(v.speaker, qHashMulti(seed, v.id, v.index, v.text, v.data));
}

size_t qHash(const Segment &v, size_t seed) noexcept
{
    return hashSpeaker(v.speaker, qHashMulti(seed, v.index, v.startTime, v.endTime, v.text,
                                             qHashRange(v.tokens.begin(), v.tokens.end()), v.id));
}

size_t qHash(const AudioShortfall &v, size_t seed) noexcept
{
    return qHashMulti(seed, v.readSeconds, v.totalSeconds);
}

size_t qHash(const Transcription &v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.id, v.fileName, qHashRange(v.segments.begin(), v.segments.end()), v.sourceAudio,
                      v.detectedLanguage ? qHash(*v.detectedLanguage) : size_t(0));
    seed = qHashMulti(seed, v.processor.value_or(QString()), v.failedProcessor.value_or(QString()));
    seed = v.shortfall ? qHashMulti(seed, 1, *v.shortfall) : qHashMulti(seed, 0);
    return qHashMulti(seed, int(v.task));
}

namespace {

// "MM:SS", or "HH:MM:SS" from one hour on, as the screens write lengths.
QString lengthText(double seconds)
{
    // A saved transcription may hold any number; a length is never negative
    // and ten billion seconds is past any recording.
    const double bounded = seconds > 0 ? std::min(seconds, 1e10) : 0.0;
    const ClockTime time = ClockTime::fromTicks(std::int64_t(bounded * 100));
    const auto two = [](std::uint64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString minutes = two(time.minutes) + u':' + two(time.seconds);
    return time.hours == 0 ? minutes : two(time.hours) + u':' + minutes;
}

} // namespace

QString AudioShortfall::description() const
{
    return QCoreApplication::translate("AudioShortfall", "only %1 of %2 could be read")
        .arg(lengthText(readSeconds), lengthText(totalSeconds));
}
