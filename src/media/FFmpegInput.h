#pragma once

#include <QString>

struct AVFormatContext;
struct AVStream;

// A media file opened for demuxing with FFmpeg. Only the file protocol is
// allowed, so a hostile name or a playlist inside the file cannot make FFmpeg
// reach anything else. Throws AudioConversionError.
class FFmpegInput {
public:
    explicit FFmpegInput(const QString &path);
    ~FFmpegInput();

    FFmpegInput(const FFmpegInput &) = delete;
    FFmpegInput &operator=(const FFmpegInput &) = delete;

    AVFormatContext *context() const { return m_context; }

    // Probes the streams by reading (and for some formats decoding) the start
    // of the file, as FFmpeg's own tools do.
    void findStreamInfo();
    // Whether the header left the first audio stream's codec unknown, or
    // streams may still appear while reading, so that findStreamInfo is needed.
    bool needsStreamInfo() const;
    // The first audio stream, or nullptr.
    AVStream *firstAudioStream() const;
    // Makes the demuxer skip every stream but this one.
    void discardAllBut(const AVStream *stream);

    // Throws unreadableFile, with the reason, unless the path names a regular
    // file this process may open.
    static void checkReadable(const QString &path);
    // FFmpeg's text for an error code.
    static QString errorText(int error);
    // Sends FFmpeg's own log lines to the "whisper" category at debug level.
    // Once per process; every entry point of this folder calls it.
    static void routeLogs();

private:
    AVFormatContext *m_context = nullptr;
};
