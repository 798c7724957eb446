#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "Transcription.h"

// How loud each channel of a recording is, tick by tick (10 ms, 160 samples
// at 16 kHz): the sum of the samples' magnitudes, on the converted audio's
// timeline. Kept by conversion when speakers are labelled by channel; 4 bytes
// per channel and tick (5.8 MB for two hours of stereo).
struct ChannelEnergy {
    int channels = 0;
    // Tick-major: energy[tick * channels + channel].
    std::vector<float> energy;

    std::int64_t tickCount() const { return channels > 0 ? std::int64_t(energy.size()) / channels : 0; }
    // The sum of each channel's energy over ticks [from, to), clamped to the recording.
    std::vector<double> sum(std::int64_t from, std::int64_t to) const;
};

namespace SpeakerLabels {

// A channel speaks when its energy over the time is more than this many times
// that of every other channel (whisper.cpp's own rule for two channels).
inline constexpr double dominanceRatio = 1.1;

// "Speaker 1" for the first channel.
QString channelSpeakerName(int channel);
// The channel that dominates ticks [from, to) by the ratio, or none: too
// close, silent, or outside the recording.
std::optional<int> dominantChannel(const ChannelEnergy &energy, std::int64_t from, std::int64_t to);
// Every segment (and its tokens) named after the channel dominating its
// time; a segment without one gets no speaker.
void labelByChannel(QList<Segment> *segments, const ChannelEnergy &energy);

// The speakers named in the transcription, in the order they first speak.
QStringList speakers(const Transcription &transcription);
// The transcription with every segment and token of speaker `from` given to
// `to` (trimmed). Unchanged when `to` is empty after trimming or the same.
Transcription renamed(const Transcription &transcription, const QString &from, const QString &to);

} // namespace SpeakerLabels
