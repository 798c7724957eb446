#include "MediaInfo.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include "AudioConversion.h"
#include "FFmpegInput.h"
#include "model/Log.h"
#include "model/NativePath.h"

qint64 readFileSize(const QByteArray &path)
{
    struct stat attributes {};
    if (::stat(path.constData(), &attributes) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        qCCritical(lcMain, "Could not read file size of %s: %s",
                   qUtf8Printable(Log::privateValue(NativePath::display(path))),
                   qUtf8Printable(Log::privateValue(reason)));
        return 0;
    }
    // Only a regular file has a size that means its content.
    if (!S_ISREG(attributes.st_mode)) {
        qCCritical(lcMain, "No size attribute for %s", qUtf8Printable(Log::privateValue(NativePath::display(path))));
        return 0;
    }
    return qint64(attributes.st_size);
}

qint64 readFileSize(const QString &path)
{
    return readFileSize(QFile::encodeName(path));
}

namespace {

struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// Reads through the stream's packets (without decoding them) for formats that
// store no length, or only one guessed from the bit rate.
double countedDuration(FFmpegInput &input, AVStream *stream)
{
    input.discardAllBut(stream);
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        throw AudioConversionError(AudioConversionError::Kind::undecodableAudio,
                                   FFmpegInput::errorText(AVERROR(ENOMEM)));
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    std::int64_t total = 0;
    bool timed = true;
    while (av_read_frame(input.context(), packet.get()) >= 0) {
        if (packet->stream_index == stream->index) {
            total += std::max<std::int64_t>(packet->duration, 0);
            if (packet->pts == AV_NOPTS_VALUE || packet->duration <= 0) {
                timed = false;
            } else {
                first = std::min(first, packet->pts);
                end = std::max(end, packet->pts + packet->duration);
            }
        }
        av_packet_unref(packet.get());
    }
    const std::int64_t ticks = timed && end > first ? end - first : total;
    return double(ticks) * av_q2d(stream->time_base);
}

double readDuration(const QByteArray &path)
{
    FFmpegInput input(path);
    input.findStreamInfo();
    AVStream *stream = input.bestAudioStream();
    if (!stream)
        throw AudioConversionError(AudioConversionError::Kind::noAudioTrack);
    // Audio that starts after a video's picture ends that much later on the file's timeline.
    const double offset = input.leadingOffset(stream, stream->start_time);
    // The audio track's own length first: a movie's container length is
    // that of its longest track, which may be the picture.
    if (const std::optional<double> seconds = input.announcedSeconds(stream))
        return offset + *seconds;
    const AVFormatContext *context = input.context();
    if (context->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE && context->duration != AV_NOPTS_VALUE
        && context->duration > 0)
        return double(context->duration) / AV_TIME_BASE;
    return countedDuration(input, stream);
}

} // namespace

MediaDuration mediaDuration(const QString &path)
{
    return mediaDuration(QFile::encodeName(path));
}

MediaDuration mediaDuration(const QByteArray &path)
{
    try {
        const double seconds = readDuration(path);
        // A track without samples is zero seconds long; only a length that
        // makes no sense is an error.
        if (!(seconds >= 0) || !std::isfinite(seconds))
            return {std::nullopt,
                    AudioConversionError(AudioConversionError::Kind::unknownFormat).localizedDescription()};
        return {seconds, QString()};
    } catch (const AudioConversionError &error) {
        return {std::nullopt, error.localizedDescription()};
    }
}

std::optional<TranscriptionTask::FileType::Kind> mediaKindOfContent(const QByteArray &path)
{
    using Kind = TranscriptionTask::FileType::Kind;
    try {
        FFmpegInput input(path);
        input.findStreamInfo();
        const AVStream *audio = input.bestAudioStream();
        if (!audio || !avcodec_find_decoder(audio->codecpar->codec_id))
            return std::nullopt;
        const AVFormatContext *context = input.context();
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream *stream = context->streams[i];
            // Cover art is a picture too, but not a movie.
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return Kind::movie;
        }
        return Kind::audio;
    } catch (const AudioConversionError &) {
        return std::nullopt;
    }
}
