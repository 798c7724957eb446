#include "SubtitleEncoder.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString pad(std::uint64_t value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// HH:MM:SS<sep>mmm
QString cueTime(const ClockTime &t, QChar millisecondSeparator)
{
    return pad(t.hours, 2) + u':' + pad(t.minutes, 2) + u':' + pad(t.seconds, 2) + millisecondSeparator
           + pad(t.milliseconds, 3);
}

// A cue's text keeps its line breaks, but a blank line would end the cue in
// every reader, and what follows it would be lost or read as a cue of its own.
QString withoutBlankLines(const QString &text)
{
    if (!text.contains(u'\n'))
        return text;
    QString result;
    result.reserve(text.size());
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.trimmed().isEmpty()) // the white space that trimming removes
            continue;
        if (!result.isEmpty())
            result += u'\n';
        result += line;
    }
    return result;
}

// WebVTT reads "&", "<" and ">" as the start of an entity, a tag or a timing
// line ("-->"); written as entities they are read as the text itself.
QString escapedVttText(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

// "Speaker 1: text" for a cue whose speaker is known.
QString spokenText(const SubtitleCue &cue, const QString &text)
{
    return cue.speaker ? *cue.speaker + QLatin1String(": ") + text : text;
}

// A voice span names its speaker in the tag, where a ">" would end the tag
// and an "&" start an entity: the name is escaped as cue text is. The span is
// left open, as the cue's end closes it.
QString vttCueText(const SubtitleCue &cue)
{
    const QString text = escapedVttText(withoutBlankLines(cue.text));
    return cue.speaker ? QLatin1String("<v ") + escapedVttText(*cue.speaker) + u'>' + text : text;
}

std::uint64_t ticksOf(const ClockTime &t)
{
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.milliseconds / 10;
}

// Players drop a cue that ends before it starts, and strict readers refuse
// the whole file; such a cue ends one tick after its start instead.
ClockTime endAfterStart(const SubtitleCue &cue)
{
    const std::uint64_t start = ticksOf(cue.start);
    return ticksOf(cue.end) > start ? cue.end : ClockTime::fromTicks(std::int64_t(start + 1));
}

QString csvField(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return u'"' + escaped + u'"';
}

QString csvRow(const QStringList &fields)
{
    QString row;
    for (const QString &field : fields) {
        if (!row.isEmpty())
            row += u',';
        row += csvField(field);
    }
    return row + QLatin1String("\r\n");
}

} // namespace

namespace SubtitleEncoder {

QList<SubtitleCue> sortedByStart(QList<SubtitleCue> cues)
{
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue &a, const SubtitleCue &b) {
        return a.start.totalSeconds < b.start.totalSeconds;
    });
    return cues;
}

QString srt(const QList<SubtitleCue> &cues)
{
    QString result;
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        if (!result.isEmpty())
            result += u'\n';
        result += QString::number(cue.position) + u'\n';
        result += cueTime(cue.start, u',') + QLatin1String(" --> ") + cueTime(endAfterStart(cue), u',') + u'\n';
        result += spokenText(cue, withoutBlankLines(cue.text)) + u'\n';
    }
    return result;
}

QString vtt(const QList<SubtitleCue> &cues)
{
    QString result = QStringLiteral("WEBVTT\n\n");
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        result += cue.identifier + u'\n';
        result += cueTime(cue.start, u'.') + QLatin1String(" --> ") + cueTime(endAfterStart(cue), u'.') + u'\n';
        result += vttCueText(cue) + QLatin1String("\n\n");
    }
    return result;
}

std::variant<QString, SubtitleEncodingError> sbv(const QList<SubtitleCue> &cues)
{
    QString result;
    qsizetype k = 0;
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        result += cueTime(cue.start, u'.') + u',' + cueTime(cue.end, u'.') + u'\n';
        if (cue.text.isEmpty()) {
            return SubtitleEncodingError{QCoreApplication::translate("SubtitleEncoder", "Cue %1 has no text.").arg(k)};
        }
        result += spokenText(cue, withoutBlankLines(cue.text)) + QLatin1String("\n\n");
        ++k;
    }
    return result;
}

QString csv(const QList<SubtitleCue> &cues)
{
    const bool withSpeakers =
        std::any_of(cues.begin(), cues.end(), [](const SubtitleCue &cue) { return cue.speaker.has_value(); });
    QStringList header{QStringLiteral("No."), QStringLiteral("Timecode In"), QStringLiteral("Timecode Out")};
    if (withSpeakers)
        header.append(QStringLiteral("Speaker"));
    header.append(QStringLiteral("Subtitle"));
    QString result = csvRow(header);
    int k = 1;
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        QStringList row{QString::number(k++), cueTime(cue.start, u':'), cueTime(cue.end, u':')};
        if (withSpeakers)
            row.append(cue.speaker.value_or(QString()));
        row.append(cue.text);
        result += csvRow(row);
    }
    return result;
}

} // namespace SubtitleEncoder
