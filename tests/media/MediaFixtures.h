#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <vector>

// Media files made at test time with ffmpeg and sox, and the checks the media
// tests share.
namespace MediaFixtures {

// A tone file of every kind the program accepts.
struct Sample {
    QString fileName;
    // The generating command; %1 stands for the output file, %2 for the duration.
    QString command;
    int inputRate;
    // How far the length may stray, in samples at the input rate: codecs
    // pad to whole frames and some add encoder delay that no header undoes.
    int toleranceSamples;
};

// Names the case in test output.
void PrintTo(const Sample &sample, std::ostream *out);

// 440 Hz tones in every supported container and codec, at assorted rates,
// sample formats and channel counts.
const std::vector<Sample> &toneSamples();

// Runs a command line (split on spaces); reports a test failure and gives false when it fails.
bool run(const QString &commandLine);
// Runs ffmpeg command lines of one output each (no -filter_complex) as one
// ffmpeg run with many outputs: most of a run is starting ffmpeg. Each
// output keeps its own inputs and options; unless it maps its own, it gets
// its inputs' video streams, then their audio streams, as a command whose
// inputs hold one stream of a kind each would pick alone.
bool runTogether(const QStringList &commandLines);
// Makes a fixture from a sample's command. The first sample asked for at a
// length makes every ffmpeg-made sample of that length in one ffmpeg run (it
// costs little more than one: most of a run is starting ffmpeg), kept for the
// process; each call gets its own copy.
bool make(const Sample &sample, const QString &path, double seconds);

// A long tone at a fraction of what encoding it whole costs: a short piece,
// made with the options given after "sine=", is encoded once and its packets
// copied over and over, which reads as long as the whole would. With pieces
// of whole codec frames the length is the pieces' sum; MP3 pieces need
// "-write_xing 0" (the copy writes one header frame for the whole).
bool makeRepeatedTone(const QString &path, const QString &pieceOptions, int copies);

struct WavHeader {
    QByteArray riff, wave, fmt, data;
    quint32 riffSize = 0, fmtSize = 0, dataSize = 0, sampleRate = 0, byteRate = 0;
    quint16 format = 0, channels = 0, blockAlign = 0, bits = 0;
};
std::optional<WavHeader> readHeader(QByteArrayView bytes);

// Frequency from the zero crossings of the middle of a recording.
double toneFrequency(const std::vector<float> &samples, int rate);
double rms(const std::vector<float> &samples);

// The names in a folder, hidden ones too.
QStringList entries(const QString &dir);

// Points TMPDIR at a fresh folder for as long as it lives, so a test can see
// every file a conversion leaves behind.
class PrivateTemp {
public:
    PrivateTemp();
    ~PrivateTemp();
    QString path() const { return m_dir.path(); }
    // What is left in the folder (paths relative to it). This test process's
    // own temporary folder, which lives until the process ends, counts only
    // by the files in it.
    QStringList entries() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace MediaFixtures
