/*
 * Turns decoded frames into one row of per-channel levels for each tick of 16 kHz output. Frames
 * pass through a resampler that keeps the channels apart; the absolute sample values are summed
 * and appended to the caller's ChannelEnergy when a tick fills. Silence and audio advance the same
 * tick counter, so a tick may hold some of both. Leading silence has to be added before the
 * frames, and finish() comes last, because the destructor flushes nothing.
 */
#include "ChannelEnergyMeter.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "AudioConversion.h"
#include "FFmpegInput.h"

namespace {

constexpr int kRate = 16000;
constexpr int kTickSamples = 160;

} // namespace

// What the resampler was set up for; rebuilt when a frame differs.
struct ChannelEnergyMeter::Layout {
    AVChannelLayout channels{};
    int format = -1;
    int rate = 0;
    ~Layout() { av_channel_layout_uninit(&channels); }
};

ChannelEnergyMeter::ChannelEnergyMeter(ChannelEnergy *out) : m_out(out)
{
    // The result is written straight into the caller's object, which must outlive the meter.
    m_out->channels = 0;
    m_out->energy.clear();
}

ChannelEnergyMeter::~ChannelEnergyMeter()
{
    swr_free(&m_context);
}

void ChannelEnergyMeter::addSilence(qint64 samples)
{
    // Before the first frame the channel count is unknown: the ticks are
    // added once it is, as zeros.
    for (qint64 i = 0; i < samples; ++i) {
        if (++m_tickFill == kTickSamples)
            closeTick();
    }
}

void ChannelEnergyMeter::add(const AVFrame *frame)
{
    if (frame->nb_samples <= 0)
        return;
    // Layouts without a native order are replaced by the default for their channel count, exactly
    // as setUp() does; otherwise the comparison below could differ for every frame and rebuild the
    // resampler each time.
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&layout, &frame->ch_layout);
    else
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    const bool changed = !m_context || !m_layout || frame->format != m_layout->format
                         || frame->sample_rate != m_layout->rate
                         || av_channel_layout_compare(&layout, &m_layout->channels) != 0;
    av_channel_layout_uninit(&layout);
    if (changed) {
        // Samples still buffered in the old resampler have to come out first, since setUp() frees
        // it and resizes the planes to the new channel count.
        drain();
        setUp(frame);
    }
    run(frame->extended_data, frame->nb_samples, swr_get_out_samples(m_context, frame->nb_samples));
}

void ChannelEnergyMeter::finish()
{
    drain();
    // The last tick is not scaled up: 16050 samples give 100 full ticks and one that sums only 50.
    if (m_tickFill > 0)
        closeTick();
}

void ChannelEnergyMeter::setUp(const AVFrame *frame)
{
    swr_free(&m_context);
    auto layout = std::make_unique<Layout>();
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&layout->channels, &frame->ch_layout);
    else
        av_channel_layout_default(&layout->channels, frame->ch_layout.nb_channels);
    layout->format = frame->format;
    layout->rate = frame->sample_rate;
    // The same channels out as in: the resampler only changes the rate and
    // gives every channel a plane of floats.
    int result = swr_alloc_set_opts2(&m_context, &layout->channels, AV_SAMPLE_FMT_FLTP, kRate, &layout->channels,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    if (result >= 0)
        result = swr_init(m_context);
    if (result < 0) {
        // A null context makes the next add() set up again and drain() do nothing.
        swr_free(&m_context);
        throw AudioConversionError(AudioConversionError::Kind::undecodableAudio, FFmpegInput::errorText(result));
    }
    m_frameChannels = layout->channels.nb_channels;
    m_layout = std::move(layout);
    if (m_out->channels == 0) {
        // The first frame fixes the row width for good. Three placeholder ticks before a stereo
        // frame become six zeros.
        m_out->channels = m_frameChannels;
        // The ticks of leading silence, now that their width is known.
        m_out->energy.assign(m_out->energy.size() * size_t(m_out->channels), 0.0f);
        m_tick.assign(size_t(m_out->channels), 0.0);
    }
    m_planes.resize(size_t(m_frameChannels));
}

int ChannelEnergyMeter::run(const std::uint8_t *const *input, int count, int capacity)
{
    if (capacity <= 0)
        return 0;
    std::vector<std::uint8_t *> outputs;
    for (std::vector<float> &plane : m_planes) {
        // Planes only grow, and the pointer is taken after the resize because that may move the
        // data.
        if (plane.size() < size_t(capacity))
            plane.resize(size_t(capacity));
        outputs.push_back(reinterpret_cast<std::uint8_t *>(plane.data()));
    }
    const int produced =
        swr_convert(m_context, outputs.data(), capacity, const_cast<const std::uint8_t **>(input), count);
    if (produced < 0)
        throw AudioConversionError(AudioConversionError::Kind::undecodableAudio, FFmpegInput::errorText(produced));
    accumulate(produced);
    return produced;
}

void ChannelEnergyMeter::accumulate(int count)
{
    // Rows keep their width when the stream changes: after stereo turns mono, the second channel
    // adds 0; extra channels are ignored.
    const int channels = std::min(m_out->channels, m_frameChannels);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c)
            m_tick[size_t(c)] += std::fabs(m_planes[size_t(c)][size_t(i)]);
        if (++m_tickFill == kTickSamples)
            closeTick();
    }
}

void ChannelEnergyMeter::closeTick()
{
    if (m_out->channels == 0) {
        // Leading silence before the width is known: one placeholder per tick.
        m_out->energy.push_back(0.0f);
    } else {
        // Rows are interleaved: channel c of tick t is at t * channels + c.
        for (double &sum : m_tick) {
            m_out->energy.push_back(float(sum));
            sum = 0;
        }
    }
    m_tickFill = 0;
}

void ChannelEnergyMeter::drain()
{
    if (!m_context)
        return;
    // Null input flushes the resampler. The minimum capacity keeps an estimate of 0 from ending
    // the loop before swr_convert has been asked.
    while (run(nullptr, 0, std::max(swr_get_out_samples(m_context, 0), 4096)) > 0) {}
}
