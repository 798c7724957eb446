#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

#include "model/SpeakerLabels.h"

struct AVFrame;
struct SwrContext;

// Measures each channel of decoded audio per 10 ms tick of the converted
// timeline, while conversion mixes the same frames to mono: the channels go
// through a resampler of their own to 16 kHz (no mixing) and only their sums
// are kept, never the samples. The channel count is the first frame's; a
// stream that changes it later is measured in the channels both have.
class ChannelEnergyMeter {
public:
    explicit ChannelEnergyMeter(ChannelEnergy *out);
    ~ChannelEnergyMeter();

    ChannelEnergyMeter(const ChannelEnergyMeter &) = delete;
    ChannelEnergyMeter &operator=(const ChannelEnergyMeter &) = delete;

    // Silence put before the first sample (at 16 kHz): no channel speaks there.
    void addSilence(qint64 samples);
    // Throws AudioConversionError when the frame's audio cannot be resampled.
    void add(const AVFrame *frame);
    // The resampler's tail and the last, partial tick.
    void finish();

private:
    struct Layout;
    void setUp(const AVFrame *frame);
    int run(const std::uint8_t *const *input, int count, int capacity);
    void accumulate(int count);
    void closeTick();
    void drain();

    ChannelEnergy *m_out;
    std::unique_ptr<Layout> m_layout;
    SwrContext *m_context = nullptr;
    int m_frameChannels = 0;
    std::vector<std::vector<float>> m_planes;
    std::vector<double> m_tick;
    int m_tickFill = 0;
};
