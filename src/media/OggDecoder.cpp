#include "OggDecoder.h"

#include <QFile>

#include <mutex>

#include <vorbis/vorbisfile.h>

#include "WavFile.h"
#include "model/Log.h"
#include "model/NativePath.h"

namespace {

std::mutex g_decodeMutex;

// What one ov_read call may deliver at most; libvorbis hands out less when its
// current packet holds less.
constexpr int kChunkBytes = 64 * 1024;

struct VorbisFile {
    OggVorbis_File file{};
    bool open = false;
    ~VorbisFile()
    {
        if (open)
            ov_clear(&file);
    }
};

// The decoding proper; false when the file cannot be decoded in full.
bool decodeInto(const QByteArray &path, const QString &outputPath, std::optional<double> *announcedSeconds,
                const std::stop_token &stop)
{
    // A named pipe or a device would block or never end.
    if (!NativePath::isFile(path))
        return false;
    VorbisFile vorbis;
    const int opened = ov_fopen(path.constData(), &vorbis.file);
    if (opened != 0) {
        qCDebug(lcWhisper, "Not an Ogg Vorbis file (%d); FFmpeg takes it", opened);
        return false;
    }
    vorbis.open = true;
    const vorbis_info *info = ov_info(&vorbis.file, -1);
    if (!info || info->channels <= 0 || info->rate <= 0)
        return false;
    const int channels = info->channels;
    const long rate = info->rate;
    // Found from the last page when the file was opened.
    if (const double total = ov_time_total(&vorbis.file, -1); announcedSeconds && total > 0)
        *announcedSeconds = total;

    WavWriter writer(int(rate), channels);
    if (!writer.open(outputPath)) {
        qCWarning(lcWhisper, "Could not write the decoded Ogg file: %s",
                  qUtf8Printable(Log::privateValue(writer.errorString())));
        return false;
    }
    int link = -1;
    for (;;) {
        if (stop.stop_requested())
            return false;
        char *buffer = reinterpret_cast<char *>(writer.reserve(kChunkBytes));
        if (!buffer) {
            qCWarning(lcWhisper, "Could not write the decoded Ogg file: %s",
                      qUtf8Printable(Log::privateValue(writer.errorString())));
            return false;
        }
        int section = 0;
        const long bytes = ov_read(&vorbis.file, buffer, kChunkBytes, 0, 2, 1, &section);
        if (bytes == 0)
            break;
        if (bytes == OV_HOLE)
            continue; // a gap in the data; decoding goes on after it
        if (bytes < 0) {
            qCDebug(lcWhisper, "Ogg Vorbis decoding failed (%ld)", bytes);
            return false;
        }
        if (section != link) {
            // A chained file: each link may have its own layout. A WAV file
            // cannot change it, so FFmpeg gets such files instead.
            const vorbis_info *linkInfo = ov_info(&vorbis.file, section);
            if (!linkInfo || linkInfo->channels != channels || linkInfo->rate != rate) {
                qCDebug(lcWhisper, "Chained Ogg Vorbis file changes its layout; FFmpeg takes it");
                return false;
            }
            link = section;
        }
        writer.commit(bytes);
    }
    if (writer.dataBytes() == 0)
        return false;
    if (!writer.finish()) {
        qCWarning(lcWhisper, "Could not write the decoded Ogg file: %s",
                  qUtf8Printable(Log::privateValue(writer.errorString())));
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> decodeOggFile(const QByteArray &path, std::optional<double> *announcedSeconds,
                                     const std::stop_token &stop)
{
    std::lock_guard lock(g_decodeMutex);
    const QString outputPath = newTemporaryFilePath();
    std::optional<double> announced;
    if (!outputPath.isEmpty() && decodeInto(path, outputPath, &announced, stop)) {
        if (announcedSeconds)
            *announcedSeconds = announced;
        return outputPath;
    }
    QFile::remove(outputPath);
    return std::nullopt;
}

std::optional<QString> decodeOggFile(const QString &path)
{
    return decodeOggFile(QFile::encodeName(path));
}
