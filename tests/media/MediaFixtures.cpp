/*
 * Makes media files with ffmpeg and sox, and gives the tests helpers to inspect audio and folders.
 * Sample commands are templates: the table fills in the rate, while path and length follow when a
 * file is asked for. The ffmpeg-made samples of one length come from a single joint run into a
 * folder kept for the process, and requests copy from it; the others are made on each request. For
 * the joint run every command line is split into inputs and output options, and its input numbers
 * are shifted to fit the shared list.
 */
#include "MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

#include "model/TemporaryFolder.h"
#include "support/TestSupport.h"

namespace MediaFixtures {

namespace {

// A 440 Hz tone at half scale; the rest of the command picks codec and container.
QString tone(int rate, const char *rest)
{
    // Only %3 is filled in here; %1 and %2 must stay for commandFor. QString::arg would not do, as
    // it fills the lowest-numbered marker first, here %2. The sine source has an amplitude of 1/8,
    // so volume=4 brings it to 0.5.
    return QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=%3:d=%2 ")
               .replace(QStringLiteral("%3"), QString::number(rate))
           + QLatin1String(rest) + QLatin1String(" -af volume=4 %1");
}

// The same with a small picture track before it, for the movie containers.
QString movie(int rate, const char *rest)
{
    // The test picture has no duration of its own, so -shortest is what ends the file with the
    // tone.
    return QStringLiteral(
               "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=%3:d=%2 -f lavfi -i testsrc=size=160x120:rate=25 "
               "-shortest -c:v libx264 -preset ultrafast -pix_fmt yuv420p ")
               .replace(QStringLiteral("%3"), QString::number(rate))
           + QLatin1String(rest) + QLatin1String(" -af volume=4 %1");
}

} // namespace

const std::vector<Sample> &toneSamples()
{
    // Built on the first call and shared from then on. Where a codec works in frames, the
    // tolerance is mostly one of them: 1152 samples for MP3, 1024 for AAC.
    static const std::vector<Sample> samples{
        {QStringLiteral("u8-8k.wav"), tone(8000, "-c:a pcm_u8"), 8000, 2},
        {QStringLiteral("s16-stereo-22k.wav"), tone(22050, "-ac 2 -c:a pcm_s16le"), 22050, 2},
        {QStringLiteral("s24-44k.wav"), tone(44100, "-c:a pcm_s24le"), 44100, 2},
        {QStringLiteral("f32-48k.wav"), tone(48000, "-c:a pcm_f32le"), 48000, 2},
        {QStringLiteral("s32-96k.wav"), tone(96000, "-c:a pcm_s32le"), 96000, 4},
        {QStringLiteral("s16-7k.wav"), tone(7000, "-c:a pcm_s16le"), 7000, 2},
        {QStringLiteral("surround-5.1.wav"), tone(48000, "-ac 6 -c:a pcm_s16le"), 48000, 2},
        // sox writes no channel mask for three channels: FFmpeg sees no layout.
        {QStringLiteral("three-channels.wav"), QStringLiteral("sox -n -r 16000 -c 3 %1 synth %2 sine 440 vol 0.5"),
         16000, 2},
        {QStringLiteral("tone.mp3"), tone(44100, "-ac 2 -c:a libmp3lame -b:a 96k"), 44100, 1152},
        {QStringLiteral("tone.m4a"), tone(44100, "-c:a aac"), 44100, 1024},
        // ADTS stores no encoder delay: the decoder's first frame stays in.
        {QStringLiteral("tone.aac"), tone(44100, "-c:a aac -f adts"), 44100, 2048},
        // CAF's reader gives the length in whole ALAC packets.
        {QStringLiteral("tone.caf"), tone(44100, "-c:a alac"), 44100, 4096},
        {QStringLiteral("tone.ogg"), tone(44100, "-ac 2 -c:a libvorbis"), 44100, 2},
        {QStringLiteral("X.OGG"), tone(22050, "-c:a libvorbis -f ogg"), 22050, 2},
        {QStringLiteral("opus.ogg"), tone(48000, "-c:a libopus"), 48000, 960},
        {QStringLiteral("clip.mp4"), movie(48000, "-c:a aac"), 48000, 1024},
        {QStringLiteral("CLIP.MOV"), movie(44100, "-ac 2 -c:a aac -f mov"), 44100, 1024},
    };
    return samples;
}

// Must stay in the namespace of Sample: GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Sample &sample, std::ostream *out)
{
    *out << qPrintable(sample.fileName);
}

bool run(const QString &commandLine)
{
    // No shell is involved: quotes have no meaning, and a path with a space would fall apart into
    // several arguments. The line needs at least one word for takeFirst.
    QStringList arguments = commandLine.split(u' ', Qt::SkipEmptyParts);
    const QString program = arguments.takeFirst();
    return TestSupport::runTool(program, arguments);
}

namespace {

// One command line's part of a joint run.
struct Part {
    QStringList inputs; // with their options
    QStringList output; // its options, streams and file
    // How far the input numbers of the next part move on.
    int inputCount = 0;
};

// A command line's part, its inputs numbered from `first` on; nothing when it
// cannot join others.
std::optional<Part> partOf(const QString &commandLine, int first)
{
    QStringList tokens = commandLine.split(u' ', Qt::SkipEmptyParts);
    // The order matters: takeFirst runs only after the size check, and it removes the program
    // name, so the loop below sees arguments alone.
    if (tokens.size() < 4 || tokens.takeFirst() != QLatin1String("ffmpeg")
        || tokens.contains(QLatin1String("-filter_complex")))
        return std::nullopt;
    // Options are held in pending until it is clear whose they are: an -i claims those before it
    // for its input, and what is left at the end belongs to the output.
    QStringList inputs, pending;
    int count = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens[i];
        // Global options are dropped, since runTogether gives them once for the whole run.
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
    // Left to itself, ffmpeg would choose among the inputs of all the joined commands, so each
    // output names its own. With first 3 and two inputs this gives 3:v? 4:v? 3:a? 4:a?; the
    // question mark lets an input lack that kind of stream.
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
            // With first 3, "1:a" becomes "4:a" and a bare "0" becomes "3".
            const qsizetype colon = map.indexOf(u':');
            const int index = map.left(colon < 0 ? map.size() : colon).toInt();
            output << QString::number(first + index) + (colon < 0 ? QString() : map.mid(colon));
        }
    }
    return Part{inputs, output, count};
}

} // namespace

bool runTogether(const QStringList &commandLines)
{
    QStringList inputs{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    QStringList outputs;
    int first = 0;
    // The parts number their inputs one after another: a tone takes input 0, a movie after it 1
    // and 2, and the next command starts at 3. One command that cannot join fails the whole call
    // before ffmpeg starts.
    for (const QString &commandLine : commandLines) {
        const std::optional<Part> part = partOf(commandLine, first);
        if (!part) {
            ADD_FAILURE() << "cannot run with others: " << qPrintable(commandLine);
            return false;
        }
        inputs << part->inputs;
        outputs << part->output;
        first += part->inputCount;
    }
    // All inputs have to come before the first output, because ffmpeg applies options to the next
    // file named.
    return TestSupport::runTool(QStringLiteral("ffmpeg"), inputs + outputs);
}

namespace {

// Tests point TMPDIR elsewhere to see what a conversion leaves; the samples
// made for the whole process stay in the folder it started with.
const QByteArray startTemporaryFolder = qgetenv("TMPDIR");

// The command line that makes a sample of a length at a path.
QString commandFor(const Sample &sample, const QString &path, const QString &length)
{
    // QString::replace edits in place, so it works on a copy and the shared sample keeps its
    // markers.
    return QString(sample.command).replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), length);
}

// The folder holding every ffmpeg-made sample of a length, made together on first use.
QString samplesOfLength(const QString &length)
{
    static QTemporaryDir root(
        (startTemporaryFolder.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(startTemporaryFolder))
        + QStringLiteral("/parlune-fixtures-XXXXXX"));
    // Maps a length, as text, to its finished folder.
    static QHash<QString, QString> made;
    if (!made.contains(length)) {
        const QDir folder(root.filePath(length));
        QStringList commands;
        for (const Sample &sample : toneSamples()) {
            if (sample.command.startsWith(QLatin1String("ffmpeg ")))
                commands << commandFor(sample, folder.filePath(sample.fileName), length);
        }
        // The folder must exist before the run, as ffmpeg does not create it. A failure gives an
        // empty path and records nothing, so the next request tries again.
        if (!root.isValid() || !QDir().mkpath(folder.path()) || !runTogether(commands))
            return {};
        made.insert(length, folder.path());
    }
    return made.value(length);
}

} // namespace

bool make(const Sample &sample, const QString &path, double seconds)
{
    // This text is the duration in the command, the key of the shared samples and their folder
    // name, so 2.0 becomes "2" in all three. It keeps six significant digits.
    const QString length = QString::number(seconds);
    if (!sample.command.startsWith(QLatin1String("ffmpeg ")))
        return run(commandFor(sample, path, length));
    const QString folder = samplesOfLength(length);
    // QFile::copy refuses to overwrite, so an earlier file at the path has to go first.
    QFile::remove(path);
    return !folder.isEmpty() && QFile::copy(QDir(folder).filePath(sample.fileName), path);
}

bool makeRepeatedTone(const QString &path, const QString &pieceOptions, int copies)
{
    // The piece keeps the suffix, from which ffmpeg picks the container: "a.mp3" gives
    // "a.mp3.piece.mp3". Copies must be at least 1, because -stream_loop counts the extra passes:
    // 10 copies pass 9, while -1 would loop without end.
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
    // The offsets below fit the plain layout: 12 bytes of RIFF header, 24 of fmt chunk and 8 of
    // data chunk header. The tags are returned as found, not checked; with another chunk before
    // the data, the data field holds that chunk's name.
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
    // Starts one past the margin so that the earlier sample of each pair is inside the kept part
    // too.
    for (std::size_t i = margin + 1; i + margin < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // Counts the compared pairs, not the samples: 16000 samples at 8000 Hz leave 12799 pairs,
    // about 1.6 seconds. A tone crosses zero twice a cycle, so some 1408 crossings there mean 440
    // Hz.
    const double seconds = double(samples.size() - 2 * margin - 1) / rate;
    return seconds > 0 ? crossings / 2.0 / seconds : 0;
}

double rms(const std::vector<float> &samples)
{
    // Summed in double to keep precision over long recordings. A half-scale sine gives about
    // 0.354; no samples give 0 instead of a division by zero.
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

QStringList entries(const QString &dir)
{
    // The System filter adds what is neither file nor folder, such as pipes and broken links.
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
        // Skips just the folder itself and its .owner file; anything else inside is reported, with
        // the folder's name in front.
        if (relative == ownFolder || relative == ownFolder + QLatin1String("/.owner"))
            continue;
        left.append(relative);
    }
    return left;
}

// The members are set up before the body runs, so the fresh folder is created under the old
// TMPDIR. The flag is needed because qgetenv gives an empty value both for an unset variable and
// for an empty one.
PrivateTemp::PrivateTemp() : m_previous(qgetenv("TMPDIR")), m_hadPrevious(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
}

// Runs before m_dir is destroyed, so TMPDIR no longer names the folder when that is removed.
// Nested instances must end in reverse order to restore the first value.
PrivateTemp::~PrivateTemp()
{
    if (m_hadPrevious)
        qputenv("TMPDIR", m_previous);
    else
        qunsetenv("TMPDIR");
}

} // namespace MediaFixtures
