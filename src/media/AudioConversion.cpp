#include "AudioConversion.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "ChannelEnergyMeter.h"
#include "FFmpegInput.h"
#include "MediaInfo.h"
#include "OggDecoder.h"
#include "WavFile.h"
#include "model/Log.h"
#include "model/NativePath.h"

using Kind = AudioConversionError::Kind;

AudioConversionError::AudioConversionError(Kind kind, QString detail)
    : m_kind(kind),
      m_detail(std::move(detail)),
      m_what(localizedDescription().toUtf8())
{
}

QString AudioConversionError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::unreadableFile:
        return QCoreApplication::translate("AudioConversionError", "The file could not be read: %1").arg(m_detail);
    case Kind::unknownFormat:
        return QCoreApplication::translate("AudioConversionError",
                                           "The file is damaged or not in a supported audio or video format.");
    case Kind::noAudioTrack: return QCoreApplication::translate("AudioConversionError", "The file has no audio track.");
    case Kind::undecodableAudio:
        return QCoreApplication::translate("AudioConversionError", "The audio track could not be decoded: %1")
            .arg(m_detail);
    case Kind::writeFailed:
        return QCoreApplication::translate("AudioConversionError", "The converted audio could not be written: %1")
            .arg(m_detail);
    case Kind::canceled: return QCoreApplication::translate("AudioConversionError", "The conversion was cancelled.");
    }
    return {};
}

namespace {

constexpr int kOutputRate = 16000;
constexpr int kMaxInputRate = 3'000'000;
// Announced lengths and decoded ones differ by a few codec frames (priming,
// padding, whole packets), a tenth of a second at most; more than this is
// audio that was never read.
constexpr double kShortfallTolerance = 0.5;
// A file keeps at least a hundredth of what the thinnest speech codecs write
// (8 kbit/s) for the length it states, even cut down to a fragment; a header
// that states more is damaged and tells no length.
constexpr double kMinBytesPerSecond = 10;

struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ResamplerDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};

// Removes a file when it goes out of scope, unless released.
class FileGuard {
public:
    explicit FileGuard(QString path = {}) : m_path(std::move(path)) {}
    ~FileGuard()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    FileGuard(const FileGuard &) = delete;
    FileGuard &operator=(const FileGuard &) = delete;
    void release() { m_path.clear(); }

private:
    QString m_path;
};

// Downmixes and resamples whatever the decoder gives to 16 kHz mono int16,
// written straight into the WAV writer's buffer. Rebuilds itself when the
// stream changes its rate, layout or sample format midway.
class Resampler {
public:
    explicit Resampler(WavWriter &writer) : m_writer(writer) {}
    ~Resampler() { av_channel_layout_uninit(&m_layout); }

    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    void convert(const AVFrame *frame)
    {
        AVChannelLayout layout{};
        // Some decoders and containers give a channel count without saying
        // which channels they are; take the usual layout for that count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
            if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
                throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(AVERROR(ENOMEM)));
        } else {
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        }
        const bool changed = !m_context || frame->format != m_format || frame->sample_rate != m_rate
                             || av_channel_layout_compare(&layout, &m_layout) != 0;
        if (changed) {
            drain();
            setUp(layout, AVSampleFormat(frame->format), frame->sample_rate);
        }
        av_channel_layout_uninit(&layout);
        const int capacity = swr_get_out_samples(m_context.get(), frame->nb_samples);
        run(frame->extended_data, frame->nb_samples, capacity);
    }

    // Emits the samples still held in the filter, so the tail is not lost.
    void drain()
    {
        if (!m_context)
            return;
        for (;;) {
            const int capacity = std::max(swr_get_out_samples(m_context.get(), 0), 4096);
            if (run(nullptr, 0, capacity) <= 0)
                break;
        }
    }

private:
    void setUp(const AVChannelLayout &layout, AVSampleFormat format, int rate)
    {
        // A header may claim any rate; the resampler's filter grows with the
        // ratio, to gigabytes for a rate of gigahertz. No recording comes near
        // 3 MHz (DSD decodes to at most 1.4 MHz).
        if (layout.nb_channels <= 0 || rate <= 0 || rate > kMaxInputRate || format == AV_SAMPLE_FMT_NONE)
            throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(AVERROR_INVALIDDATA));
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        // Only native layouts and bare channel counts reach here; they own no memory,
        // so a plain copy is safe for the older signature that takes no const.
        AVChannelLayout input = layout;
        SwrContext *context = nullptr;
        int result =
            swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_S16, kOutputRate, &input, format, rate, 0, nullptr);
        m_context.reset(context);
        if (result >= 0) {
            // Every channel keeps its part in the mix, the low-frequency one
            // included (FFmpeg leaves it out unless told); the matrix is
            // normalised for integer output, so the sum never clips.
            av_opt_set_double(context, "lfe_mix_level", M_SQRT1_2, 0);
            // Counts without a usual layout (9 channels and more) have no
            // positions to mix by: every channel then weighs the same.
            if (layout.order != AV_CHANNEL_ORDER_NATIVE && layout.nb_channels > 1) {
                const std::vector<double> weights(std::size_t(layout.nb_channels), 1.0 / layout.nb_channels);
                result = swr_set_matrix(context, weights.data(), layout.nb_channels);
            }
        }
        if (result >= 0)
            result = swr_init(context);
        if (result < 0) {
            m_context.reset();
            throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(result));
        }
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_copy(&m_layout, &layout);
        m_format = format;
        m_rate = rate;
    }

    int run(const std::uint8_t *const *input, int count, int capacity)
    {
        if (capacity <= 0)
            return 0;
        std::uint8_t *output = m_writer.reserve(qsizetype(capacity) * 2);
        if (!output)
            throw AudioConversionError(Kind::writeFailed, m_writer.errorString());
        const int produced =
            swr_convert(m_context.get(), &output, capacity, const_cast<const std::uint8_t **>(input), count);
        if (produced < 0)
            throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(produced));
        m_writer.commit(qsizetype(produced) * 2);
        return produced;
    }

    WavWriter &m_writer;
    std::unique_ptr<SwrContext, ResamplerDeleter> m_context;
    AVChannelLayout m_layout{};
    int m_format = AV_SAMPLE_FMT_NONE;
    int m_rate = 0;
};

std::unique_ptr<AVCodecContext, CodecContextDeleter> openDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(AVERROR_DECODER_NOT_FOUND));
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(AVERROR(ENOMEM)));
    int result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result >= 0) {
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 0; // as many as help, for the decoders that can use them
        result = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (result < 0)
        throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(result));
    return decoder;
}

// What a decoding gave, in samples at the output rate.
struct DecodedAudio {
    qint64 leadingSilence = 0; // written before the first decoded sample
    qint64 decodedSamples = 0;
    // The track's length as its file announced it (or as the bytes read
    // suggest, when reading stopped early and the file announced none).
    std::optional<double> expectedSeconds;
};

// Size of the file now, or -1; quiet, unlike readFileSize, since a file that
// vanishes while it is read is no error of its own.
qint64 currentFileSize(const QByteArray &path)
{
    struct stat attributes {};
    return ::stat(path.constData(), &attributes) == 0 ? qint64(attributes.st_size) : -1;
}

void writeSilence(WavWriter &writer, qint64 samples)
{
    constexpr qint64 chunk = 1 << 16;
    for (qint64 left = samples; left > 0; left -= chunk) {
        const qsizetype bytes = qsizetype(std::min(left, chunk)) * 2;
        std::uint8_t *output = writer.reserve(bytes);
        if (!output)
            throw AudioConversionError(Kind::writeFailed, writer.errorString());
        std::memset(output, 0, size_t(bytes));
        writer.commit(bytes);
    }
}

void logTrackChoice(const FFmpegInput &input, const AVStream *chosen)
{
    const int count = input.audioStreamCount();
    if (count < 2)
        return;
    int ordinal = 0;
    for (unsigned i = 0; i <= unsigned(chosen->index); ++i)
        ordinal += input.context()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    qCInfo(lcWhisper, "Transcribing audio track %d of %d (stream %d%s)", ordinal, count, chosen->index,
           (chosen->disposition & AV_DISPOSITION_DEFAULT) ? ", marked default" : "");
}

// Decodes the chosen audio track of `inputPath` into a new WAV file at `outputPath`.
DecodedAudio convertWithFFmpeg(const QByteArray &inputPath, const QString &outputPath, const std::stop_token &stop,
                               ChannelEnergy *channelEnergy)
{
    FFmpegInput input(inputPath);
    const qint64 sizeAtOpen = currentFileSize(inputPath);
    // Probing decodes a little of every stream, video too; skip it when the
    // header already told all that choosing and decoding the track needs.
    if (input.needsStreamInfo())
        input.findStreamInfo();
    AVStream *stream = input.bestAudioStream();
    if (!stream)
        throw AudioConversionError(Kind::noAudioTrack);
    logTrackChoice(input, stream);
    // The demuxer then skips video and every other stream instead of reading it.
    input.discardAllBut(stream);
    auto decoder = openDecoder(stream);

    FileGuard outputGuard(outputPath); // outlives the writer, so the file is closed before it goes
    WavWriter writer(kOutputRate, 1);
    if (!writer.open(outputPath))
        throw AudioConversionError(Kind::writeFailed, writer.errorString());
    Resampler resampler(writer);
    std::optional<ChannelEnergyMeter> meter;
    if (channelEnergy)
        meter.emplace(channelEnergy);

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(AVERROR(ENOMEM)));

    DecodedAudio result;
    bool placed = false;
    // Damaged packets are skipped, as FFmpeg's own tools do; the last reason
    // is kept in case nothing at all can be decoded.
    int lastError = 0;
    const auto receiveFrames = [&] {
        // A decoder that keeps failing is given up on rather than spun on.
        for (int failures = 0; failures < 64;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0) {
                lastError = received;
                ++failures;
                continue;
            }
            if (frame->nb_samples > 0) {
                if (!placed) {
                    placed = true;
                    // Silence puts the first sample where the file's timeline has it.
                    result.leadingSilence =
                        std::llround(input.leadingOffset(stream, frame->best_effort_timestamp) * kOutputRate);
                    writeSilence(writer, result.leadingSilence);
                    if (meter)
                        meter->addSilence(result.leadingSilence);
                }
                resampler.convert(frame.get());
                if (meter)
                    meter->add(frame.get());
            }
            av_frame_unref(frame.get());
        }
    };
    const auto decode = [&](const AVPacket *data) {
        int sent = avcodec_send_packet(decoder.get(), data);
        if (sent == AVERROR(EAGAIN)) {
            receiveFrames();
            sent = avcodec_send_packet(decoder.get(), data);
        }
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            lastError = sent;
        receiveFrames();
    };

    bool stoppedOnError = false;
    for (;;) {
        if (stop.stop_requested())
            throw AudioConversionError(Kind::canceled);
        const int read = av_read_frame(input.context(), packet.get());
        if (read < 0) {
            // The end, or a truncated or unreadable rest: keep what came before.
            if (read != AVERROR_EOF) {
                lastError = read;
                stoppedOnError = true;
                qCDebug(lcWhisper, "Reading the media stopped early: %s", qUtf8Printable(FFmpegInput::errorText(read)));
            }
            break;
        }
        if (packet->stream_index == stream->index)
            decode(packet.get());
        av_packet_unref(packet.get());
    }
    decode(nullptr);
    resampler.drain();
    if (meter)
        meter->finish();

    // An audio track that holds no samples is no error: it has nothing to say,
    // and the transcription ends with no speech. One that failed to decode is.
    if (writer.dataBytes() == 0 && lastError != 0 && lastError != AVERROR_EOF)
        throw AudioConversionError(Kind::undecodableAudio, FFmpegInput::errorText(lastError));
    result.decodedSamples = writer.dataBytes() / 2 - result.leadingSilence;

    result.expectedSeconds = input.announcedSeconds(stream);
    if (result.expectedSeconds && sizeAtOpen >= 0
        && *result.expectedSeconds * kMinBytesPerSecond > double(sizeAtOpen)) {
        qCDebug(lcWhisper, "The stated length of %.0f s is more than the file could hold; not compared",
                *result.expectedSeconds);
        result.expectedSeconds.reset();
    }
    // FFmpeg takes a WAV file's length from what the file holds: one cut
    // short looked whole. Its header still states what was recorded.
    if (std::strcmp(input.context()->iformat->name, "wav") == 0) {
        if (const std::optional<double> stated = wavStatedSeconds(inputPath))
            result.expectedSeconds = std::max(result.expectedSeconds.value_or(0.0), *stated);
    }
    if (!result.expectedSeconds) {
        // Without a stated length, the bytes tell: reading that stopped on an
        // error, or a file cut while it was read, left part of it unread.
        const qint64 reached = input.context()->pb ? avio_tell(input.context()->pb) : -1;
        const qint64 sizeNow = currentFileSize(inputPath);
        const bool shrank = sizeAtOpen > 0 && sizeNow < sizeAtOpen;
        if ((stoppedOnError || shrank) && reached > 0 && sizeAtOpen > reached)
            result.expectedSeconds = double(result.decodedSamples) / kOutputRate * double(sizeAtOpen) / double(reached);
    }

    if (!writer.finish())
        throw AudioConversionError(Kind::writeFailed, writer.errorString());
    outputGuard.release();
    return result;
}

// The part of the recording that was not read, when it is more than codecs'
// framing and padding can account for.
std::optional<AudioShortfall> shortfallOf(const DecodedAudio &decoded)
{
    const double read = double(decoded.decodedSamples) / kOutputRate;
    if (!decoded.expectedSeconds || *decoded.expectedSeconds - read <= kShortfallTolerance)
        return std::nullopt;
    const double start = double(decoded.leadingSilence) / kOutputRate;
    const AudioShortfall shortfall{decoded.decodedSamples > 0 ? start + read : 0.0, start + *decoded.expectedSeconds};
    qCWarning(lcWhisper, "Only %.1f s of %.1f s of the recording could be read", shortfall.readSeconds,
              shortfall.totalSeconds);
    return shortfall;
}

} // namespace

ConvertedAudio convertAudioFile(const QByteArray &filePath, const QString &format, const std::stop_token &stop,
                                ChannelEnergy *channelEnergy)
{
    FFmpegInput::routeLogs();
    const QString outputPath = newTemporaryFilePath();
    if (outputPath.isEmpty()) {
        // Where the private folder was to be made, which the user can mend (TMPDIR).
        throw AudioConversionError(Kind::writeFailed,
                                   QCoreApplication::translate("AudioConversionError",
                                                               "no private folder can be made in the temporary "
                                                               "folder %1")
                                       .arg(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"))));
    }

    QByteArray inputPath = filePath;
    std::optional<FileGuard> intermediateGuard;
    std::optional<double> oggSeconds;
    if (const QString lowered = format.toLower(); lowered == QLatin1String("ogg") || lowered == QLatin1String("oga")) {
        // Ogg Vorbis is decoded by libvorbis; anything else in an Ogg file
        // (Opus, FLAC) is left to FFmpeg.
        if (std::optional<QString> decoded = decodeOggFile(filePath, &oggSeconds, stop)) {
            inputPath = QFile::encodeName(*decoded);
            intermediateGuard.emplace(*decoded);
        }
    }
    if (stop.stop_requested())
        throw AudioConversionError(Kind::canceled);
    DecodedAudio decoded = convertWithFFmpeg(inputPath, outputPath, stop, channelEnergy);
    // The decoded copy states only its own length; the Ogg file's is the one to reach.
    if (oggSeconds)
        decoded.expectedSeconds = oggSeconds;

    const qint64 size = readFileSize(outputPath);
    return ConvertedAudio{outputPath, std::max<qint64>(size - kWavHeaderSize, 0) / 2, shortfallOf(decoded)};
}

ConvertedAudio convertAudioFile(const QUrl &fileURL, const QString &format, const std::stop_token &stop,
                                ChannelEnergy *channelEnergy)
{
    return convertAudioFile(NativePath::fromUrl(fileURL), format, stop, channelEnergy);
}

ConvertedAudio convertAudioFile(const QString &filePath, const QString &format, const std::stop_token &stop,
                                ChannelEnergy *channelEnergy)
{
    return convertAudioFile(QFile::encodeName(filePath), format, stop, channelEnergy);
}

bool removeConvertedAudio(const QString &path)
{
    return QFile::remove(path);
}
