#include "MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

#include "model/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace MediaFixtures {

namespace {

const QString toneCommand = QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i %3 %4 -af volume=4 %1");
const QString movieCommand =
    QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i %3 -f lavfi -i testsrc=size=160x120:rate=25 "
                   "-shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p %4 -af volume=4 %1");

// A 440 Hz tone at half scale; the options pick codec and container. Movies
// have a small picture track before it.
Sample tone(const char *fileName, int rate, const char *options, int toleranceSamples, bool picture = false)
{
    const QString source = QStringLiteral("sine=f=440:r=") + QString::number(rate) + QStringLiteral(":d=%2");
    QString command = picture ? movieCommand : toneCommand;
    command.replace(QStringLiteral("%3"), source).replace(QStringLiteral("%4"), QLatin1String(options));
    return {QLatin1String(fileName), command, rate, toleranceSamples, source, picture, QLatin1String(options)};
}

// Tests point TMPDIR elsewhere to see what a conversion leaves; the samples
// made for the whole process stay in the folder it started with.
const QByteArray startTemporaryFolder = qgetenv("TMPDIR");

// The ffmpeg arguments that make every ffmpeg-made sample of a length in a folder.
QStringList allSamplesArguments(const QString &folder, const QString &seconds)
{
    QStringList inputs{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    QStringList outputs;
    int input = 0;
    const auto addInput = [&](const QString &source) {
        inputs << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
        return QString::number(input++);
    };
    for (const Sample &sample : toneSamples()) {
        if (sample.toneSource.isEmpty())
            continue;
        const QString audio = addInput(QString(sample.toneSource).replace(QStringLiteral("%2"), seconds));
        if (sample.picture) {
            outputs << QStringLiteral("-map")
                    << addInput(QStringLiteral("testsrc=size=160x120:rate=25")) + QStringLiteral(":v")
                    << QStringLiteral("-shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p").split(u' ');
        }
        outputs << QStringLiteral("-map") << audio + QStringLiteral(":a")
                << sample.outputOptions.split(u' ', Qt::SkipEmptyParts) << QStringLiteral("-af")
                << QStringLiteral("volume=4") << QDir(folder).filePath(sample.fileName);
    }
    return inputs + outputs;
}

// The folder holding every ffmpeg-made sample of a length, made on first use.
QString samplesOfLength(double seconds)
{
    static QTemporaryDir root(
        (startTemporaryFolder.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(startTemporaryFolder))
        + QStringLiteral("/parlune-fixtures-XXXXXX"));
    static QHash<QString, QString> made;
    const QString length = QString::number(seconds);
    if (!made.contains(length)) {
        const QString folder = root.filePath(length);
        if (!root.isValid() || !QDir().mkpath(folder)
            || !TestSupport::runTool(QStringLiteral("ffmpeg"), allSamplesArguments(folder, length)))
            return {};
        made.insert(length, folder);
    }
    return made.value(length);
}

} // namespace

const std::vector<Sample> &toneSamples()
{
    static const std::vector<Sample> samples{
        tone("u8-8k.wav", 8000, "-c:a pcm_u8", 2),
        tone("s16-stereo-22k.wav", 22050, "-ac 2 -c:a pcm_s16le", 2),
        tone("s24-44k.wav", 44100, "-c:a pcm_s24le", 2),
        tone("f32-48k.wav", 48000, "-c:a pcm_f32le", 2),
        tone("s32-96k.wav", 96000, "-c:a pcm_s32le", 4),
        tone("s16-7k.wav", 7000, "-c:a pcm_s16le", 2),
        tone("surround-5.1.wav", 48000, "-ac 6 -c:a pcm_s16le", 2),
        // sox writes no channel mask for three channels: FFmpeg sees no layout.
        {QStringLiteral("three-channels.wav"), QStringLiteral("sox -n -r 16000 -c 3 %1 synth %2 sine 440 vol 0.5"),
         16000, 2},
        tone("tone.mp3", 44100, "-ac 2 -c:a libmp3lame -b:a 96k", 1152),
        tone("tone.m4a", 44100, "-c:a aac", 1024),
        // ADTS stores no encoder delay: the decoder's first frame stays in.
        tone("tone.aac", 44100, "-c:a aac -f adts", 2048),
        // CAF's reader gives the length in whole ALAC packets.
        tone("tone.caf", 44100, "-c:a alac", 4096),
        tone("tone.ogg", 44100, "-ac 2 -c:a libvorbis", 2),
        tone("X.OGG", 22050, "-c:a libvorbis -f ogg", 2),
        tone("opus.ogg", 48000, "-c:a libopus", 960),
        tone("clip.mp4", 48000, "-c:a aac", 1024, true),
        tone("CLIP.MOV", 44100, "-ac 2 -c:a aac -f mov", 1024, true),
    };
    return samples;
}

void PrintTo(const Sample &sample, std::ostream *out)
{
    *out << qPrintable(sample.fileName);
}

bool run(const QString &commandLine)
{
    QStringList arguments = commandLine.split(u' ', Qt::SkipEmptyParts);
    const QString program = arguments.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "fixture command failed: " << qPrintable(commandLine) << "\n"
                      << process.readAll().constData() << qPrintable(process.errorString());
        return false;
    }
    return true;
}

namespace {

// One command line's inputs (with their options) and output, its inputs
// numbered from `first` on; nothing when it cannot join others.
std::optional<QPair<QStringList, QStringList>> inputsAndOutput(const QString &commandLine, int first)
{
    QStringList tokens = commandLine.split(u' ', Qt::SkipEmptyParts);
    if (tokens.size() < 4 || tokens.takeFirst() != QLatin1String("ffmpeg")
        || tokens.contains(QLatin1String("-filter_complex")))
        return std::nullopt;
    QStringList inputs, pending;
    int count = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens[i];
        if (token == QLatin1String("-nostdin") || token == QLatin1String("-y"))
            continue;
        if ((token == QLatin1String("-v") || token == QLatin1String("-loglevel")) && ++i < tokens.size())
            continue;
        if (token == QLatin1String("-i") && i + 1 < tokens.size()) {
            inputs << pending << token << tokens[++i];
            pending.clear();
            ++count;
            continue;
        }
        pending << token;
    }
    if (count == 0 || pending.isEmpty())
        return std::nullopt;
    QStringList output;
    if (!pending.contains(QLatin1String("-map"))) {
        for (const char *kind : {":v?", ":a?"}) {
            for (int i = 0; i < count; ++i)
                output << QStringLiteral("-map") << QString::number(first + i) + QLatin1String(kind);
        }
    }
    for (int i = 0; i < pending.size(); ++i) {
        output << pending[i];
        // Renumbers "-map N" and "-map N:…".
        if (pending[i] == QLatin1String("-map") && i + 1 < pending.size()) {
            QString map = pending[++i];
            const qsizetype colon = map.indexOf(u':');
            const int index = map.left(colon < 0 ? map.size() : colon).toInt();
            output << QString::number(first + index) + (colon < 0 ? QString() : map.mid(colon));
        }
    }
    return QPair<QStringList, QStringList>{inputs, output};
}

} // namespace

bool runTogether(const QStringList &commandLines)
{
    QStringList inputs{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    QStringList outputs;
    int first = 0;
    for (const QString &commandLine : commandLines) {
        const auto parts = inputsAndOutput(commandLine, first);
        if (!parts) {
            ADD_FAILURE() << "cannot run with others: " << qPrintable(commandLine);
            return false;
        }
        inputs << parts->first;
        outputs << parts->second;
        first += int(parts->first.count(QStringLiteral("-i")));
    }
    return TestSupport::runTool(QStringLiteral("ffmpeg"), inputs + outputs);
}

bool make(const Sample &sample, const QString &path, double seconds)
{
    if (!sample.toneSource.isEmpty()) {
        const QString folder = samplesOfLength(seconds);
        QFile::remove(path);
        return !folder.isEmpty() && QFile::copy(QDir(folder).filePath(sample.fileName), path);
    }
    QString command = sample.command;
    command.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), QString::number(seconds));
    return run(command);
}

bool makeRepeatedTone(const QString &path, const QString &pieceOptions, int copies)
{
    const QString piece = path + QStringLiteral(".piece.") + QFileInfo(path).suffix();
    const bool made =
        run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=%1 -af volume=4 %2").arg(pieceOptions, piece))
        && run(QStringLiteral("ffmpeg -nostdin -v error -y -stream_loop %1 -i %2 -c copy %3")
                   .arg(QString::number(copies - 1), piece, path));
    QFile::remove(piece);
    return made;
}

std::optional<WavHeader> readHeader(QByteArrayView bytes)
{
    if (bytes.size() < 44)
        return std::nullopt;
    const char *p = bytes.data();
    WavHeader h;
    h.riff = QByteArray(p, 4);
    h.riffSize = qFromLittleEndian<quint32>(p + 4);
    h.wave = QByteArray(p + 8, 4);
    h.fmt = QByteArray(p + 12, 4);
    h.fmtSize = qFromLittleEndian<quint32>(p + 16);
    h.format = qFromLittleEndian<quint16>(p + 20);
    h.channels = qFromLittleEndian<quint16>(p + 22);
    h.sampleRate = qFromLittleEndian<quint32>(p + 24);
    h.byteRate = qFromLittleEndian<quint32>(p + 28);
    h.blockAlign = qFromLittleEndian<quint16>(p + 32);
    h.bits = qFromLittleEndian<quint16>(p + 34);
    h.data = QByteArray(p + 36, 4);
    h.dataSize = qFromLittleEndian<quint32>(p + 40);
    return h;
}

double toneFrequency(const std::vector<float> &samples, int rate)
{
    // The edges may hold encoder ramps and padding.
    const std::size_t margin = samples.size() / 10;
    std::size_t crossings = 0;
    for (std::size_t i = margin + 1; i + margin < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    const double seconds = double(samples.size() - 2 * margin - 1) / rate;
    return seconds > 0 ? crossings / 2.0 / seconds : 0;
}

double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList PrivateTemp::entries() const
{
    const QString ownFolder = QFileInfo(TemporaryFolder::path()).fileName();
    const QDir root(m_dir.path());
    QStringList left;
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (relative == ownFolder || relative == ownFolder + QLatin1String("/.owner"))
            continue;
        left.append(relative);
    }
    return left;
}

PrivateTemp::PrivateTemp() : m_previous(qgetenv("TMPDIR")), m_hadPrevious(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
}

PrivateTemp::~PrivateTemp()
{
    if (m_hadPrevious)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}

} // namespace MediaFixtures
