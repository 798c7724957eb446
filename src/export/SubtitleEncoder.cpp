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

QString csvField(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return u'"' + escaped + u'"';
}

QString csvRow(std::initializer_list<QString> fields)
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
        result += cueTime(cue.start, u',') + QLatin1String(" --> ") + cueTime(cue.end, u',') + u'\n';
        result += cue.text + u'\n';
    }
    return result;
}

QString vtt(const QList<SubtitleCue> &cues)
{
    QString result = QStringLiteral("WEBVTT\n\n");
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        result += cue.identifier + u'\n';
        result += cueTime(cue.start, u'.') + QLatin1String(" --> ") + cueTime(cue.end, u'.') + u'\n';
        result += cue.text + QLatin1String("\n\n");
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
            return SubtitleEncodingError{
                QCoreApplication::translate("SubtitleEncoder", "Cue %1 has no text.").arg(k)};
        }
        result += cue.text + QLatin1String("\n\n");
        ++k;
    }
    return result;
}

QString csv(const QList<SubtitleCue> &cues)
{
    QString result = csvRow({QStringLiteral("No."), QStringLiteral("Timecode In"), QStringLiteral("Timecode Out"),
                             QStringLiteral("Subtitle")});
    int k = 1;
    for (const SubtitleCue &cue : sortedByStart(cues)) {
        result += csvRow({QString::number(k++), cueTime(cue.start, u':'), cueTime(cue.end, u':'), cue.text});
    }
    return result;
}

} // namespace SubtitleEncoder
