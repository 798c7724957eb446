#include "FFmpegInput.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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

namespace {

void logLine(void *object, int level, const char *format, va_list args)
{
    if (level > av_log_get_level() || !lcWhisper().isDebugEnabled())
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

void FFmpegInput::checkReadable(const QString &path)
{
    using Kind = AudioConversionError::Kind;
    const QFileInfo info(path);
    // Opening a named pipe or a device would wait for a writer, or read forever.
    if (info.exists() && !info.isFile()) {
        throw AudioConversionError(Kind::unreadableFile,
                                   info.isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                : QCoreApplication::translate("AudioConversionError", "Not a regular file"));
    }
    // QFile tells a missing file and a lack of permission apart in the
    // system's own words, before FFmpeg would lump them together.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw AudioConversionError(Kind::unreadableFile, probe.errorString());
}

FFmpegInput::FFmpegInput(const QString &path)
{
    routeLogs();
    using Kind = AudioConversionError::Kind;
    checkReadable(path);
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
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
    const AVStream *stream = firstAudioStream();
    return !stream || stream->codecpar->codec_id == AV_CODEC_ID_NONE;
}

AVStream *FFmpegInput::firstAudioStream() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return m_context->streams[i];
    }
    return nullptr;
}

void FFmpegInput::discardAllBut(const AVStream *stream)
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i] != stream)
            m_context->streams[i]->discard = AVDISCARD_ALL;
    }
}
