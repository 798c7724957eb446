#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/TemporaryFolder.h"

namespace {

// Large enough that a recording of hours takes few system calls.
constexpr qsizetype kBufferBytes = qsizetype(1) << 20;

template<typename T> void put(QByteArray &bytes, qsizetype offset, T value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

std::uint32_t riffSize(qint64 bytes)
{
    // Past 4 GiB (37 hours at 16 kHz) the sizes cannot be told; readers then
    // go by the file's own size.
    return std::uint32_t(std::min<qint64>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

QString newTemporaryFilePath()
{
    return TemporaryFolder::newFilePath(QStringLiteral("wav"));
}

WavWriter::WavWriter(int sampleRate, int channels) : m_sampleRate(sampleRate), m_channels(channels)
{
}

WavWriter::~WavWriter() = default;

QByteArray WavWriter::header(int sampleRate, int channels, qint64 dataBytes)
{
    QByteArray bytes(kWavHeaderSize, '\0');
    std::memcpy(bytes.data(), "RIFF", 4);
    put<std::uint32_t>(bytes, 4, riffSize(dataBytes + kWavHeaderSize - 8));
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put<std::uint32_t>(bytes, 16, 16);
    put<std::uint16_t>(bytes, 20, 1); // integer PCM
    put<std::uint16_t>(bytes, 22, std::uint16_t(channels));
    put<std::uint32_t>(bytes, 24, std::uint32_t(sampleRate));
    put<std::uint32_t>(bytes, 28, std::uint32_t(sampleRate * channels * 2));
    put<std::uint16_t>(bytes, 32, std::uint16_t(channels * 2));
    put<std::uint16_t>(bytes, 34, 16);
    std::memcpy(bytes.data() + 36, "data", 4);
    put<std::uint32_t>(bytes, 40, riffSize(dataBytes));
    return bytes;
}

bool WavWriter::open(const QString &path)
{
    if (path.isEmpty()) {
        m_error = QCoreApplication::translate("WavWriter", "The temporary folder does not exist");
        return false;
    }
    m_file.setFileName(path);
    // The recording is the user's: nobody else on the machine may read it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_error = failureText();
        return false;
    }
    m_buffer.resize(kBufferBytes);
    const QByteArray provisional = header(m_sampleRate, m_channels, 0);
    std::memcpy(m_buffer.data(), provisional.constData(), kWavHeaderSize);
    m_used = kWavHeaderSize;
    m_written = -kWavHeaderSize;
    return true;
}

std::uint8_t *WavWriter::reserve(qsizetype bytes)
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return nullptr;
    if (qsizetype(m_buffer.size()) - m_used < bytes) {
        if (!flush())
            return nullptr;
        if (qsizetype(m_buffer.size()) < bytes)
            m_buffer.resize(bytes);
    }
    return m_buffer.data() + m_used;
}

void WavWriter::commit(qsizetype bytes)
{
    m_used += bytes;
}

bool WavWriter::flush()
{
    qsizetype done = 0;
    while (done < m_used) {
        const qint64 n = m_file.write(reinterpret_cast<const char *>(m_buffer.data()) + done, m_used - done);
        if (n <= 0)
            return fail();
        done += n;
    }
    m_written += m_used;
    m_used = 0;
    return true;
}

// The system's reason and the folder it concerns: a full or missing
// temporary folder is the user's to mend (TMPDIR).
QString WavWriter::failureText() const
{
    return QCoreApplication::translate("WavWriter", "%1 (in %2)")
        .arg(m_file.errorString(), QDir::toNativeSeparators(QFileInfo(m_file.fileName()).absolutePath()));
}

bool WavWriter::fail()
{
    if (m_error.isEmpty())
        m_error = failureText();
    m_file.close();
    return false;
}

bool WavWriter::finish()
{
    if (!m_error.isEmpty() || !m_file.isOpen())
        return false;
    if (!flush())
        return false;
    const QByteArray final = header(m_sampleRate, m_channels, m_written);
    if (!m_file.seek(4) || m_file.write(final.constData() + 4, 4) != 4 || !m_file.seek(40)
        || m_file.write(final.constData() + 40, 4) != 4)
        return fail();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        m_error = failureText();
        return false;
    }
    return true;
}

std::vector<float> readSamples(QByteArrayView wavBytes, std::optional<std::pair<qint64, qint64>> range)
{
    return readSamples(wavBytes, range, std::numeric_limits<qint64>::max(), {});
}

std::vector<float> readSamples(QByteArrayView wavBytes, std::optional<std::pair<qint64, qint64>> range,
                               qint64 blockSamples, const std::function<void(qsizetype, qsizetype)> &blockRead)
{
    if (wavBytes.size() < kWavHeaderSize + 2)
        return {};
    const qint64 total = (wavBytes.size() - kWavHeaderSize) / 2;
    qint64 lo = 0;
    qint64 hi = total;
    if (range) {
        lo = std::clamp<qint64>(range->first, 0, total);
        hi = std::clamp<qint64>(range->second, 0, total);
    }
    if (hi <= lo)
        return {};
    std::vector<float> samples(std::size_t(hi - lo));
    blockSamples = std::max<qint64>(blockSamples, 1);
    for (qint64 start = lo, end = lo; start < hi; start = end) {
        end = start + std::min(blockSamples, hi - start);
        const char *bytes = wavBytes.data() + kWavHeaderSize + 2 * start;
        float *out = samples.data() + (start - lo);
        // A true division, not a multiplication by the reciprocal, so 32767
        // gives exactly 1; only -32768 falls outside and is clamped.
        for (qint64 i = 0; i < end - start; ++i)
            out[i] = std::max(float(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32767.0f, -1.0f);
        if (blockRead)
            blockRead(kWavHeaderSize + 2 * start, 2 * (end - start));
    }
    return samples;
}

std::optional<double> wavStatedSeconds(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The chunks before "data" ("fmt ", "LIST", "fact") are small.
    const QByteArray head = file.read(64 * 1024);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<std::uint32_t> byteRate;
    for (qsizetype at = 12; at + 8 <= head.size();) {
        const QByteArray id = head.mid(at, 4);
        const std::uint32_t size = qFromLittleEndian<std::uint32_t>(head.constData() + at + 4);
        if (id == "fmt " && at + 8 + 12 <= head.size())
            byteRate = qFromLittleEndian<std::uint32_t>(head.constData() + at + 8 + 8);
        if (id == "data") {
            if (!byteRate || *byteRate == 0 || size == 0 || size == 0xFFFFFFFFu)
                return std::nullopt;
            return double(size) / double(*byteRate);
        }
        // Chunks are padded to an even size.
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return std::nullopt;
}
