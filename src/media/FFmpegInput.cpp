#include "FFmpegInput.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "AudioConversion.h"
#include "model/Log.h"
#include "model/NativePath.h"

namespace {

void logLine(void *object, int level, const char *format, va_list args)
{
    // FFmpeg's lines may name the file: they are private values as a whole.
    if (level > av_log_get_level() || !lcWhisper().isDebugEnabled() || !Log::privateValuesShown())
        return;
    // The prefix state belongs to the thread writing the line.
    thread_local int printPrefix = 1;
    char line[1024];
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        qCDebug(lcWhisper, "%s", text.constData());
}

} // namespace

void FFmpegInput::routeLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(logLine);
    });
}

QString FFmpegInput::errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

void FFmpegInput::checkReadable(const QByteArray &path)
{
    using Kind = AudioConversionError::Kind;
    const auto systemError = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // Opening a named pipe or a device would wait for a writer, or read forever.
    struct stat attributes {};
    if (::stat(path.constData(), &attributes) == 0 && !S_ISREG(attributes.st_mode)) {
        throw AudioConversionError(Kind::unreadableFile,
                                   S_ISDIR(attributes.st_mode)
                                       ? systemError(EISDIR)
                                       : QCoreApplication::translate("AudioConversionError", "Not a regular file"));
    }
    // The system tells a missing file and a lack of permission apart in its
    // own words, before FFmpeg would lump them together.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw AudioConversionError(Kind::unreadableFile, systemError(errno));
    ::close(fd);
}

FFmpegInput::FFmpegInput(const QByteArray &path)
{
    routeLogs();
    using Kind = AudioConversionError::Kind;
    if (path.isEmpty() || path.contains('\0'))
        throw AudioConversionError(Kind::unreadableFile, QString::fromLocal8Bit(std::strerror(ENOENT)));
    checkReadable(path);
    // FFmpeg's file protocol takes what follows "file:" as the path, bytes as they are.
    const QByteArray url = "file:" + NativePath::absolute(path);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = avformat_open_input(&m_context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        m_context = nullptr;
        // System errors (the file vanished since the check, an I/O error) are
        // small negative errno values; FFmpeg's own codes are tags far below.
        if (result > -4096 && result != AVERROR(EINVAL) && result != AVERROR(ENOSYS))
            throw AudioConversionError(Kind::unreadableFile, errorText(result));
        throw AudioConversionError(Kind::unknownFormat, errorText(result));
    }
}

FFmpegInput::~FFmpegInput()
{
    avformat_close_input(&m_context);
}

void FFmpegInput::findStreamInfo()
{
    const int result = avformat_find_stream_info(m_context, nullptr);
    if (result < 0 && m_context->nb_streams == 0)
        throw AudioConversionError(AudioConversionError::Kind::unknownFormat, errorText(result));
}

bool FFmpegInput::needsStreamInfo() const
{
    if (m_context->ctx_flags & AVFMTCTX_NOHEADER)
        return true;
    int audio = 0;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVCodecParameters *codec = m_context->streams[i]->codecpar;
        if (codec->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        ++audio;
        if (codec->codec_id == AV_CODEC_ID_NONE || codec->ch_layout.nb_channels <= 0 || codec->sample_rate <= 0)
            return true;
    }
    // Choosing between tracks weighs what probing finds out about each.
    return audio != 1;
}

AVStream *FFmpegInput::bestAudioStream() const
{
    const int best = av_find_best_stream(m_context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best >= 0)
        return m_context->streams[best];
    // FFmpeg passes over tracks whose layout it could not tell; the decoder may still manage.
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return m_context->streams[i];
    }
    return nullptr;
}

int FFmpegInput::audioStreamCount() const
{
    int count = 0;
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        count += m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    return count;
}

std::optional<double> FFmpegInput::announcedSeconds(const AVStream *stream) const
{
    if (m_context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || stream->duration == AV_NOPTS_VALUE
        || stream->duration <= 0)
        return std::nullopt;
    std::int64_t ticks = stream->duration;
    // The MP3 reader counts the encoder delay that the LAME header names into
    // the length, and marks its end as the start time; the delay is never heard.
    if (stream->codecpar->codec_id == AV_CODEC_ID_MP3 && stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0
        && stream->start_time < ticks)
        ticks -= stream->start_time;
    return double(ticks) * av_q2d(stream->time_base);
}

double FFmpegInput::timelineStart() const
{
    return m_context->start_time == AV_NOPTS_VALUE ? 0.0 : double(m_context->start_time) / AV_TIME_BASE;
}

double FFmpegInput::leadingOffset(const AVStream *stream, std::int64_t pts) const
{
    // An hour of silence is 115 MB of converted audio; no real track starts that late.
    constexpr double maximum = 3600;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    const double offset = double(pts) * av_q2d(stream->time_base) - timelineStart();
    if (!(offset > 0))
        return 0;
    const double limit =
        m_context->duration > 0 ? std::min(double(m_context->duration) / AV_TIME_BASE, maximum) : maximum;
    if (offset >= limit) {
        qCWarning(lcWhisper, "The audio claims to start %.1f s into the file; taken from its first sample", offset);
        return 0;
    }
    return offset;
}

void FFmpegInput::discardAllBut(const AVStream *stream)
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i] != stream)
            m_context->streams[i]->discard = AVDISCARD_ALL;
    }
}
