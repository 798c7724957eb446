#include <QFile>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "media/AudioConversion.h"
#include "media/MediaInfo.h"
#include "media/WavFile.h"

// Arbitrary bytes as a media file: the first byte picks the extension (and so
// the path through libvorbis or FFmpeg), the rest is the file. The samples
// reader sees the whole input as a converted file.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const char *const extensions[] = {"wav", "mp3", "m4a", "caf", "aac", "ogg", "mp4", "mov"};
    const QByteArray whole = FuzzSupport::bytes(data, size);

    if (size >= 2) {
        const qint64 lo = qint8(data[0]) * 1000;
        const qint64 hi = qint64(data[1]) * 4000 - 100;
        (void)readSamples(whole, std::pair<qint64, qint64>(lo, hi));
    }
    (void)readSamples(whole);

    if (size == 0)
        return 0;
    const QString extension = QString::fromLatin1(extensions[data[0] % 8]);
    const QString name = QStringLiteral("input.") + extension;
    const QString path = FuzzSupport::tempFolder() + u'/' + name;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(whole.mid(1));
    }
    (void)mediaDuration(path);
    try {
        const ConvertedAudio converted = convertAudioFile(path, extension);
        // The count must describe the file written.
        const qint64 bytes = readFileSize(converted.wavURL);
        if (bytes != kWavHeaderSize + 2 * converted.sampleCount)
            __builtin_trap();
        removeConvertedAudio(converted.wavURL);
    } catch (const AudioConversionError &error) {
        (void)error.localizedDescription();
    }
    FuzzSupport::checkNoLeftovers(name);
    QFile::remove(path);
    return 0;
}
