#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "engine/LocalTranscriptionSession.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "media/MediaFixtures.h"
#include "media/TaskRecord.h"
#include "model/NativePath.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"
#ifdef PARLUNE_WITH_UI
#include "DetailViewModel.h"
#endif

using State = TranscriptionTask::State;
using TestSupport::waitFor;

namespace {

// A recording that cannot be read to its end, and how much of it can.
struct Damaged {
    QString name;
    double readSeconds;
    double tolerance; // the bytes cut and the seconds lost are only near each other
    double totalSeconds;
};

// Twenty seconds of tone in each damaged form, and ten minutes of it to be cut
// while it is converted (first, so that the first converted file to appear is
// its). Stereo at MP3's highest rate is slow to decode: the conversion takes
// as long to reach the cut as with twenty minutes of mono, with less to transcribe.
std::vector<Damaged> makeDamaged(const QString &dir)
{
    const auto path = [&](const QString &name) { return QDir(dir).filePath(name); };
    const QString tone = QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:r=44100:d=%1 ");
    const auto cut = [&](const QString &name, double kept) {
        QFile file(path(name));
        return file.resize(qint64(double(file.size()) * kept));
    };
    const bool made =
        MediaFixtures::makeRepeatedTone(
            path(QStringLiteral("shrinking.mp3")),
            QStringLiteral("f=440:r=48000:d=11.97 -ac 2 -c:a libmp3lame -b:a 320k -write_xing 0"), 50)
        && MediaFixtures::runTogether(
            {tone.arg(20) + QStringLiteral("-c:a libmp3lame -b:a 64k ") + path(QStringLiteral("cut30.mp3")),
             tone.arg(20)
                 + QStringLiteral("-f lavfi -i testsrc=size=160x120:rate=10:d=20 -c:v libx264 -preset ultrafast "
                                  "-pix_fmt yuv420p -c:a aac -movflags +faststart ")
                 + path(QStringLiteral("cut.mp4"))})
        && QFile::copy(path(QStringLiteral("cut30.mp3")), path(QStringLiteral("cut90.mp3")))
        && cut(QStringLiteral("cut30.mp3"), 0.3) && cut(QStringLiteral("cut90.mp3"), 0.9)
        && cut(QStringLiteral("cut.mp4"), 0.5);
    if (!made) {
        ADD_FAILURE() << "fixtures could not be made";
        return {};
    }
    return {
        {QStringLiteral("shrinking.mp3"), 180, 20, 600},
        {QStringLiteral("cut30.mp3"), 6, 0.7, 20},
        {QStringLiteral("cut90.mp3"), 18, 0.7, 20},
        // The picture takes its share of the bytes cut.
        {QStringLiteral("cut.mp4"), 10, 3.4, 20},
    };
}

// Cuts the file to 30 % as soon as a conversion's first file appears in `temp`:
// with a third of a second to spare before the conversion reads that far.
class CutWhenConverting {
public:
    CutWhenConverting(const QString &temp, const QString &file) : m_temp(temp), m_file(file), m_watcher({temp}) {}

    bool wait()
    {
        QSignalSpy changed(&m_watcher, &QFileSystemWatcher::directoryChanged);
        while (MediaFixtures::entries(m_temp).isEmpty()) {
            if (!changed.wait(60000))
                return false;
        }
        const qint64 size = QFileInfo(m_file).size();
        return ::truncate(QFile::encodeName(m_file).constData(), size * 3 / 10) == 0;
    }

private:
    QString m_temp;
    QString m_file;
    QFileSystemWatcher m_watcher;
};

void expectShortfall(const Damaged &damaged, const Transcription &transcription)
{
    SCOPED_TRACE(qPrintable(damaged.name));
    EXPECT_FALSE(transcription.segments.isEmpty()) << "the part read is transcribed";
    ASSERT_TRUE(transcription.shortfall.has_value());
    EXPECT_NEAR(transcription.shortfall->readSeconds, damaged.readSeconds, damaged.tolerance);
    EXPECT_NEAR(transcription.shortfall->totalSeconds, damaged.totalSeconds, 0.2);
}

} // namespace

// The application's way: the queue, the session and the transcription screen.
TEST(WholeRecordingTest, aDamagedRecordingEndsDoneWithItsPartialTranscriptAndTheShortfall)
{
    QTemporaryDir dir;
    const std::vector<Damaged> inputs = makeDamaged(dir.path());
    ASSERT_FALSE(inputs.empty());
    MediaFixtures::PrivateTemp temp;
    TaskStore store;
    auto model = std::make_unique<TranscriptionQueue>(
        &store,
        [] {
            return std::make_shared<TranscriptionController>(
                ModelResources{TestSupport::generatedModel(), std::nullopt});
        },
        [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        });
    ASSERT_FALSE(model->hasEngineError()) << qPrintable(model->engineErrorText());
    std::vector<QUuid> ids;
    for (const Damaged &input : inputs) {
        const TranscriptionTask task = makeTaskRecord(QUrl::fromLocalFile(QDir(dir.path()).filePath(input.name)));
        ASSERT_TRUE(task.fileType.isSupported()) << qPrintable(input.name);
        store.append(task);
        model->append(task, SourceAudio::autoDetect());
        ids.push_back(task.id);
    }
    CutWhenConverting cutter(temp.path(), QDir(dir.path()).filePath(inputs.front().name));
    model->startMonitoring();
    ASSERT_TRUE(cutter.wait());
    ASSERT_TRUE(waitFor(
        [&] {
            return std::none_of(store.tasks().begin(), store.tasks().end(),
                                [](const TranscriptionTask &task) { return task.isActive(); })
                   && !model->isRunning();
        },
        std::chrono::seconds(300)));

    for (size_t i = 0; i < inputs.size(); ++i) {
        const TranscriptionTask task = *store.task(ids[i]);
        ASSERT_TRUE(task.state.is(State::Kind::done))
            << qPrintable(inputs[i].name) << ": " << qPrintable(task.state.message());
        ASSERT_TRUE(store.transcription(task.id));
        const Transcription &transcription = *store.transcription(task.id);
        expectShortfall(inputs[i], transcription);
        // The json form keeps it.
        EXPECT_EQ(TranscriptionJson::decode(TranscriptionJson::encode(transcription)), transcription);
#ifdef PARLUNE_WITH_UI
        DetailViewModel detail;
        detail.setStore(&store);
        detail.setTaskId(task.id.toString(QUuid::WithoutBraces));
        detail.componentComplete();
        ASSERT_TRUE(detail.isLoaded());
        if (transcription.shortfall) {
            EXPECT_TRUE(detail.summary().endsWith(QStringLiteral(" · ") + transcription.shortfall->description()))
                << qPrintable(detail.summary());
        }
#endif
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
}

namespace {

// parlune-cli in a process of its own, in a folder of its own.
class WholeRecordingCliTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temp.isValid());
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.path());
        environment.insert(QStringLiteral("PARLUNE_MODELS_DIR"), dir.filePath(QStringLiteral("no-models")));
    }

    void start(QProcess &process, const QStringList &options, const QStringList &files)
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(PARLUNE_CLI),
                      QStringList{QStringLiteral("transcribe"), QStringLiteral("-o"), QStringLiteral("out"),
                                  QStringLiteral("--model"), TestSupport::generatedModel()}
                          + options + QStringList{QStringLiteral("--")} + files);
        ASSERT_TRUE(process.waitForStarted());
    }

    int finish(QProcess &process)
    {
        if (!process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "parlune-cli did not end in time";
        }
        err = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString output(const QString &name) const { return dir.filePath(QStringLiteral("out/") + name); }

    QTemporaryDir dir;
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray err;
};

} // namespace

TEST_F(WholeRecordingCliTest, aDamagedRecordingIsWrittenAsFarAsItGoesAndTheShortfallSaid)
{
    const std::vector<Damaged> inputs = makeDamaged(dir.path());
    ASSERT_FALSE(inputs.empty());
    QStringList files;
    for (const Damaged &input : inputs)
        files.append(input.name);
    CutWhenConverting cutter(temp.path(), dir.filePath(inputs.front().name));
    QProcess process;
    start(process,
          {QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("--no-vad"), QStringLiteral("-f"),
           QStringLiteral("json,srt")},
          files);
    ASSERT_TRUE(cutter.wait());
    EXPECT_EQ(finish(process), 0) << "what could be read was written: " << err.constData();

    for (const Damaged &input : inputs) {
        const QString base = input.name.left(input.name.lastIndexOf(u'.'));
        const auto transcription =
            TranscriptionJson::decode(TestSupport::readFile(output(base + QStringLiteral(".json"))));
        ASSERT_TRUE(transcription.has_value()) << qPrintable(input.name);
        expectShortfall(input, *transcription);
        EXPECT_FALSE(TestSupport::readFile(output(base + QStringLiteral(".srt"))).isEmpty());
        if (transcription->shortfall) {
            const QByteArray line =
                "parlune-cli: " + input.name.toUtf8() + ": " + transcription->shortfall->description().toUtf8() + "\n";
            EXPECT_TRUE(err.contains(line)) << line.constData() << " in:\n" << err.constData();
        }
    }
    EXPECT_TRUE(MediaFixtures::entries(temp.path()).isEmpty());
}

TEST_F(WholeRecordingCliTest, subtitlesOfAVideoWhoseSoundStartsLateFollowThePicture)
{
    PARLUNE_REQUIRE_TESTDATA(vadModel, QStringLiteral("ggml-silero-v5.1.2.bin"));
    // Speech 3 s into a sound track that starts 2 s into the video: at 5 s on
    // the picture's clock, where the voice-activity pass puts the first cue.
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    const QString sound = dir.filePath(QStringLiteral("sound.wav"));
    ASSERT_TRUE(TestSupport::runTool(
        QStringLiteral("espeak-ng"),
        {QStringLiteral("-w"), speech, QStringLiteral("Hello there. This is a test of the timeline.")}));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=22050:cl=mono:d=3 -i %1 "
                                          "-filter_complex [0][1]concat=n=2:v=0:a=1 -ar 22050 %2")
                               .arg(speech, sound)));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:d=10 "
                                          "-itsoffset 2 -i %1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                          "-c:a aac %2")
                               .arg(sound, dir.filePath(QStringLiteral("late.mp4")))));
    QProcess process;
    start(process,
          {QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("--vad-model"), vadModel, QStringLiteral("-f"),
           QStringLiteral("srt")},
          {QStringLiteral("late.mp4")});
    ASSERT_EQ(finish(process), 0) << err.constData();
    const QString srt = QString::fromUtf8(TestSupport::readFile(output(QStringLiteral("late.srt"))));
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d) --> ")).match(srt);
    ASSERT_TRUE(first.hasMatch()) << qPrintable(srt);
    const double start = first.captured(1).toInt() * 3600 + first.captured(2).toInt() * 60 + first.captured(3).toInt()
                         + first.captured(4).toInt() / 1000.0;
    EXPECT_NEAR(start, 5.0, 0.25) << qPrintable(srt);
}
