#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Every WAV file this program writes has the canonical 44-byte header: RIFF,
// a 16-byte "fmt " chunk for integer PCM and the "data" chunk header.
inline constexpr qsizetype kWavHeaderSize = 44;

// A fresh name ("parlune-<uuid>.wav") in the process's own temporary folder;
// empty when that folder cannot be made.
QString newTemporaryFilePath();

// The length a WAV file's header states (its data chunk's size over the
// format's bytes per second), whatever the file still holds: a recording cut
// short keeps the header it was written with. Nullopt for a file that is not
// RIFF WAVE or states no size (a stream's 0 or 0xFFFFFFFF).
std::optional<double> wavStatedSeconds(const QByteArray &path);

// Writes a 16-bit PCM WAV file as samples arrive, through a large buffer, and
// fills in the chunk sizes when finished. Callers decode straight into the
// buffer (reserve, then commit what was produced) so no copy is made.
class WavWriter {
public:
    WavWriter(int sampleRate, int channels);
    ~WavWriter();

    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Creates the file (it must not exist yet) and writes a provisional header.
    bool open(const QString &path);
    // Space for at least `bytes` more bytes; nullptr once writing has failed.
    std::uint8_t *reserve(qsizetype bytes);
    void commit(qsizetype bytes);
    // Writes what is buffered, patches the RIFF and data sizes and closes.
    bool finish();

    qint64 dataBytes() const { return m_written + qint64(m_used); }
    // The first write error, with the system's reason.
    const QString &errorString() const { return m_error; }

    // The 44 header bytes for a data chunk of the given size.
    static QByteArray header(int sampleRate, int channels, qint64 dataBytes);

private:
    bool flush();
    bool fail();
    QString failureText() const;

    QFile m_file;
    int m_sampleRate;
    int m_channels;
    std::vector<std::uint8_t> m_buffer;
    qsizetype m_used = 0;
    qint64 m_written = 0;
    QString m_error;
};

// Samples of a 16-bit mono WAV file as floats in [-1, 1]: sample i is the
// little-endian int16 at byte 44 + 2i divided by 32767. The range [lo, hi) is
// clamped to the samples present; files shorter than one sample give nothing.
std::vector<float> readSamples(QByteArrayView wavBytes, std::optional<std::pair<qint64, qint64>> range = {});

// The same, converted blockSamples at a time; after each block, blockRead is
// given the offset and length of the bytes it came from (a mapped file can let
// them go).
std::vector<float> readSamples(QByteArrayView wavBytes, std::optional<std::pair<qint64, qint64>> range,
                               qint64 blockSamples, const std::function<void(qsizetype, qsizetype)> &blockRead);
