#include "FlacRecorder.h"

#include <QCoreApplication>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FlacRecorder", text);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

constexpr int ioBufferSize = 64 * 1024;

} // namespace

struct FlacRecorder::Encoder {
    QString path;
    int fd = -1;
    int writeErrno = 0;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    std::vector<std::int16_t> pending;
    std::int64_t samples = 0;
    std::int64_t encoded = 0;
    // The file's length after the last whole piece: a failed write is cut
    // back to it, so the file ends with a whole frame.
    off_t goodSize = 0;
    bool failed = false;
    bool finished = false;

    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) {
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // FFmpeg's output goes straight to our descriptor, so a full disk is seen
    // (and named) at the write that meets it.
    static int writePacket(void *opaque, std::uint8_t *data, int size)
    {
        auto *self = static_cast<Encoder *>(opaque);
        int left = size;
        while (left > 0) {
            const ssize_t written = ::write(self->fd, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                self->writeErrno = errno;
                return AVERROR(errno);
            }
            data += written;
            left -= int(written);
        }
        return size;
    }

    static std::int64_t seek(void *opaque, std::int64_t offset, int whence)
    {
        auto *self = static_cast<Encoder *>(opaque);
        if (whence == AVSEEK_SIZE) {
            const off_t here = ::lseek(self->fd, 0, SEEK_CUR);
            const off_t end = ::lseek(self->fd, 0, SEEK_END);
            ::lseek(self->fd, here, SEEK_SET);
            return end;
        }
        return ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    }

    QString failure(const QString &fallback) const
    {
        return writeErrno ? tr("The recording could not be written: %1").arg(systemError(writeErrno)) : fallback;
    }

    bool open(QString *error)
    {
        const AVCodec *flac = avcodec_find_encoder(AV_CODEC_ID_FLAC);
        const AVOutputFormat *muxer = av_guess_format("flac", nullptr, nullptr);
        if (!flac || !muxer || avformat_alloc_output_context2(&format, muxer, nullptr, nullptr) < 0) {
            *error = tr("FLAC cannot be written here.");
            return false;
        }
        codec = avcodec_alloc_context3(flac);
        codec->sample_rate = sampleRate;
        codec->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&codec->ch_layout, 1);
        codec->time_base = AVRational{1, sampleRate};
        if (avcodec_open2(codec, flac, nullptr) < 0) {
            *error = tr("FLAC cannot be written here.");
            return false;
        }
        // No room kept for tags to come (FFmpeg keeps 8 KB by default): none come.
        format->metadata_header_padding = 0;
        stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_from_context(stream->codecpar, codec);
        stream->time_base = codec->time_base;
        auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferSize));
        format->pb = avio_alloc_context(buffer, ioBufferSize, 1, this, nullptr, &Encoder::writePacket, &Encoder::seek);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (avformat_write_header(format, nullptr) < 0) {
            *error = failure(tr("The recording could not be started."));
            return false;
        }
        avio_flush(format->pb);
        if (format->pb->error < 0)
            return false;
        goodSize = ::lseek(fd, 0, SEEK_CUR);
        return true;
    }

    // Ends the file after its last whole piece.
    void cutBack()
    {
        failed = true;
        samples = encoded;
        if (::ftruncate(fd, goodSize) != 0)
            writeErrno = writeErrno ? writeErrno : errno;
    }

    bool drainPackets()
    {
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_write_frame(format, packet);
            av_packet_unref(packet);
            if (written < 0)
                return false;
        }
    }

    bool encode(const std::int16_t *data, int count)
    {
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = sampleRate;
        av_channel_layout_default(&frame->ch_layout, 1);
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        std::memcpy(frame->data[0], data, size_t(count) * sizeof(std::int16_t));
        frame->pts = encoded;
        encoded += count;
        const bool sent = avcodec_send_frame(codec, frame) >= 0;
        av_frame_unref(frame);
        return sent && drainPackets();
    }
};

std::unique_ptr<FlacRecorder> FlacRecorder::create(const QString &path, QString *error)
{
    auto encoder = std::make_unique<Encoder>();
    encoder->path = path;
    encoder->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (encoder->fd < 0) {
        *error = tr("The recording could not be created: %1").arg(systemError(errno));
        return nullptr;
    }
    if (!encoder->open(error)) {
        ::close(encoder->fd);
        encoder->fd = -1;
        QFile::remove(path);
        return nullptr;
    }
    return std::unique_ptr<FlacRecorder>(new FlacRecorder(std::move(encoder)));
}

FlacRecorder::FlacRecorder(std::unique_ptr<Encoder> encoder) : m_encoder(std::move(encoder))
{
}

FlacRecorder::~FlacRecorder()
{
    QString ignored;
    finish(&ignored);
}

bool FlacRecorder::append(std::span<const float> samples, QString *error)
{
    Encoder &e = *m_encoder;
    if (e.failed || e.finished) {
        *error = e.failure(tr("The recording was stopped."));
        return false;
    }
    for (const float sample : samples)
        e.pending.push_back(std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
    e.samples += std::int64_t(samples.size());
    const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 4096;
    size_t used = 0;
    while (e.pending.size() - used >= size_t(frameSize)) {
        if (!e.encode(e.pending.data() + used, frameSize)) {
            e.failed = true;
            break;
        }
        used += size_t(frameSize);
    }
    e.pending.erase(e.pending.begin(), e.pending.begin() + std::ptrdiff_t(used));
    if (!e.failed) {
        // To the system at once: a kill loses nothing written so far.
        avio_flush(e.format->pb);
        e.failed = e.format->pb->error < 0;
        if (!e.failed)
            e.goodSize = ::lseek(e.fd, 0, SEEK_CUR);
    }
    if (e.failed) {
        e.cutBack();
        *error = e.failure(tr("The recording could not be written."));
        return false;
    }
    return true;
}

bool FlacRecorder::finish(QString *error)
{
    Encoder &e = *m_encoder;
    if (e.finished)
        return !e.failed;
    e.finished = true;
    if (e.failed) {
        // Nothing more is written after a failed write: the file ends with
        // its last whole frame, and its header gives no length, which FLAC allows.
        ::fsync(e.fd);
        ::close(e.fd);
        e.fd = -1;
        *error = e.failure(tr("The recording could not be finished."));
        return false;
    }
    bool ok = e.pending.empty() || e.encode(e.pending.data(), int(e.pending.size()));
    e.pending.clear();
    if (ok) {
        avcodec_send_frame(e.codec, nullptr);
        ok = e.drainPackets();
    }
    avio_flush(e.format->pb);
    if (!ok || e.format->pb->error < 0) {
        // The last frames did not fit: the file ends with the whole ones before.
        e.cutBack();
    } else {
        // The trailer writes the length into the header, in place.
        ok = av_write_trailer(e.format) >= 0;
        avio_flush(e.format->pb);
        ok = ok && e.format->pb->error >= 0;
    }
    if (::fsync(e.fd) != 0 && ok) {
        e.writeErrno = errno;
        ok = false;
    }
    ::close(e.fd);
    e.fd = -1;
    if (!ok) {
        e.failed = true;
        *error = e.failure(tr("The recording could not be finished."));
    }
    return ok;
}

std::int64_t FlacRecorder::sampleCount() const
{
    return m_encoder->samples;
}

const QString &FlacRecorder::path() const
{
    return m_encoder->path;
}
