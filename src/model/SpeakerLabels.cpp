#include "SpeakerLabels.h"

#include <algorithm>

std::vector<double> ChannelEnergy::sum(std::int64_t from, std::int64_t to) const
{
    std::vector<double> sums(size_t(std::max(channels, 0)), 0.0);
    const std::int64_t first = std::max<std::int64_t>(from, 0);
    const std::int64_t last = std::min(to, tickCount());
    for (std::int64_t tick = first; tick < last; ++tick) {
        const float *row = energy.data() + tick * channels;
        for (int c = 0; c < channels; ++c)
            sums[size_t(c)] += row[c];
    }
    return sums;
}

namespace SpeakerLabels {

QString channelSpeakerName(int channel)
{
    // Stored with the transcription and written into its exports as it is;
    // the user renames speakers as they like.
    return QStringLiteral("Speaker %1").arg(channel + 1);
}

std::optional<int> dominantChannel(const ChannelEnergy &energy, std::int64_t from, std::int64_t to)
{
    if (energy.channels < 2)
        return std::nullopt;
    const std::vector<double> sums = energy.sum(from, to);
    const auto loudest = std::max_element(sums.begin(), sums.end());
    if (*loudest <= 0)
        return std::nullopt;
    for (auto other = sums.begin(); other != sums.end(); ++other) {
        if (other != loudest && !(*loudest > dominanceRatio * *other))
            return std::nullopt;
    }
    return int(loudest - sums.begin());
}

void labelByChannel(QList<Segment> *segments, const ChannelEnergy &energy)
{
    for (Segment &segment : *segments) {
        const std::optional<int> channel = dominantChannel(energy, segment.startTime, segment.endTime);
        segment.speaker = channel ? std::optional(channelSpeakerName(*channel)) : std::nullopt;
        for (Token &token : segment.tokens)
            token.speaker = segment.speaker;
    }
}

QStringList speakers(const Transcription &transcription)
{
    QStringList names;
    for (const Segment &segment : transcription.segments) {
        if (segment.speaker && !names.contains(*segment.speaker))
            names.append(*segment.speaker);
    }
    return names;
}

Transcription renamed(const Transcription &transcription, const QString &from, const QString &to)
{
    const QString name = trimmedText(to);
    if (name.isEmpty() || name == from)
        return transcription;
    Transcription result = transcription;
    const auto rename = [&](std::optional<QString> &speaker) {
        if (speaker == from)
            speaker = name;
    };
    for (Segment &segment : result.segments) {
        rename(segment.speaker);
        for (Token &token : segment.tokens)
            rename(token.speaker);
    }
    return result;
}

} // namespace SpeakerLabels
