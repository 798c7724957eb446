#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include "MediaIntake.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "media/MediaFixtures.h"
#include "model/NativePath.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;
using TestSupport::LogCapture;

namespace {

class MediaIntakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        preference = std::make_unique<Preference>(
            std::make_shared<SettingsStore>(dir.filePath(QStringLiteral("settings.conf"))), QString());
        preference->setDefaultSourceAudio(german);
        // No engine: nothing here runs, tasks are only made and queued.
        model = std::make_unique<TranscriptionQueue>(
            &store, [] { return std::shared_ptr<TranscriptionController>(); }, nullptr);
        intake = std::make_unique<MediaIntake>(&store, model.get(), preference.get());
    }

    QString file(const QString &name) const { return dir.filePath(name); }

    // Picks a file the way the file dialog hands it over and waits for its task.
    TranscriptionTask pick(const QString &path)
    {
        QSignalSpy added(intake.get(), &MediaIntake::taskAdded);
        QSignalSpy spinner(intake.get(), &MediaIntake::isLoadingFileChanged);
        intake->importFiles({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(TestSupport::waitFor([&] { return !added.isEmpty(); }));
        EXPECT_FALSE(intake->isLoadingFile());
        EXPECT_EQ(spinner.size(), 2) << "the spinner came and went";
        return added.isEmpty() ? TranscriptionTask{} : added.first().first().value<TranscriptionTask>();
    }

    QTemporaryDir dir;
    const SourceAudio german{2, QStringLiteral("de"), QStringLiteral("German")};
    std::unique_ptr<Preference> preference;
    TaskStore store;
    std::unique_ptr<TranscriptionQueue> model;
    std::unique_ptr<MediaIntake> intake;
};

} // namespace

TEST_F(MediaIntakeTest, aSupportedFileBecomesAQueuedTaskInTheDefaultLanguage)
{
    const QString mp3 = file(QStringLiteral("talk.mp3"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("ffmpeg -v error -f lavfi -i sine=duration=3 %1").arg(mp3)));
    const TranscriptionTask task = pick(mp3);
    EXPECT_EQ(task.fileType, FileType::audio(QStringLiteral("mp3")));
    EXPECT_EQ(task.fileSize, QFileInfo(mp3).size());
    EXPECT_NEAR(task.duration, 3.0, 0.1);
    EXPECT_EQ(task.state, State::queued());
    EXPECT_EQ(task.sourceAudio, german);
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.tasks().first().id, task.id);
}

TEST_F(MediaIntakeTest, otherFilesStayUnsupportedAndUnqueued)
{
    TestSupport::writeFile(file(QStringLiteral("notes.txt")), "hello");
    // Sound under a name the file-type rule does not know: the application
    // goes by the name.
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("ffmpeg -v error -f lavfi -i sine=duration=1 -f flac %1")
                                       .arg(file(QStringLiteral("music.snd")))));
    for (const QString &name : {QStringLiteral("notes.txt"), QStringLiteral("music.snd")}) {
        const TranscriptionTask task = pick(file(name));
        EXPECT_FALSE(task.fileType.isSupported()) << qPrintable(name);
        EXPECT_EQ(task.duration, 0.0);
        EXPECT_EQ(task.state, State::notStarted());
        EXPECT_FALSE(task.sourceAudio.has_value());
    }
    EXPECT_EQ(store.count(), 2);
}

TEST_F(MediaIntakeTest, anOggFileIsMeasuredAndKeepsItsExtension)
{
    const QString ogg = file(QStringLiteral("Voice.OGG"));
    ASSERT_TRUE(MediaFixtures::run(
        QStringLiteral("ffmpeg -v error -f lavfi -i sine=duration=2 -c:a libvorbis -f ogg %1").arg(ogg)));
    MediaFixtures::PrivateTemp temp;
    const TranscriptionTask task = pick(ogg);
    EXPECT_EQ(task.fileType, FileType::audio(QStringLiteral("OGG")));
    EXPECT_NEAR(task.duration, 2.0, 0.05);
    EXPECT_TRUE(temp.entries().isEmpty()) << "no decoded copy is left";
}

TEST_F(MediaIntakeTest, moreContainersAreMeasuredByTheirKind)
{
    const struct {
        const char *name;
        const char *ffmpeg;
        FileType type;
    } cases[] = {
        {"music.flac", "-f lavfi -i sine=duration=2", FileType::audio(QStringLiteral("flac"))},
        {"voice.opus", "-f lavfi -i sine=duration=2 -c:a libopus", FileType::audio(QStringLiteral("opus"))},
        {"clip.webm",
         "-f lavfi -i testsrc=size=64x48:rate=5 -f lavfi -i sine=duration=2 -shortest -c:v libvpx "
         "-deadline realtime -c:a libopus",
         FileType::movie(QStringLiteral("webm"))},
    };
    for (const auto &c : cases) {
        const QString path = file(QString::fromLatin1(c.name));
        ASSERT_TRUE(
            MediaFixtures::run(QStringLiteral("ffmpeg -v error %1 %2").arg(QString::fromLatin1(c.ffmpeg), path)));
        const TranscriptionTask task = pick(path);
        EXPECT_EQ(task.fileType, c.type) << c.name;
        // A video's length ends with its last frame: a fifth of a second here.
        EXPECT_NEAR(task.duration, 2.0, 0.25) << c.name;
    }
}

TEST_F(MediaIntakeTest, aFileWhoseLengthCannotBeReadIsUnsupportedAndLogged)
{
    const QString mp4 = file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("ffmpeg -v error -f lavfi -i sine=duration=2 %1").arg(mp4)));
    QFile cut(mp4);
    ASSERT_TRUE(cut.resize(cut.size() / 2)); // the index comes last: cutting loses it
    LogCapture log;
    const TranscriptionTask task = pick(mp4);
    EXPECT_EQ(task.fileType, FileType::unsupported(QStringLiteral("mp4")));
    EXPECT_EQ(task.duration, 0.0);
    EXPECT_EQ(task.state, State::notStarted());
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("Could not read <private>: ")))
        << qPrintable(log.dump());
}

TEST_F(MediaIntakeTest, missingTypesAndSizesAreLoggedAndTolerated)
{
    TestSupport::writeFile(file(QStringLiteral("README")), "text");
    LogCapture log;
    const TranscriptionTask untyped = pick(file(QStringLiteral("README")));
    EXPECT_EQ(untyped.fileType, FileType::unsupported(QString()));
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg,
                             QStringLiteral("Could not determine a type for <private>")));

    const TranscriptionTask vanished = pick(file(QStringLiteral("gone.wav")));
    EXPECT_EQ(vanished.fileSize, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("Could not read file size of ")));
}

TEST_F(MediaIntakeTest, aNameThatIsNotUtf8IsTakenByItsBytes)
{
    const QString made = file(QStringLiteral("made.mp3"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("ffmpeg -v error -f lavfi -i sine=duration=2 %1").arg(made)));
    const qint64 size = QFileInfo(made).size();
    const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9 \xff.mp3";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), path.constData()), 0);
    const QUrl exact = NativePath::toUrl(path);
    // A file dialog or a drop hands over Qt's reading of the name instead.
    const QUrl lossy = QUrl::fromLocalFile(QFile::decodeName(path));
    for (const QUrl &url : {exact, lossy}) {
        SCOPED_TRACE(url.toEncoded().constData());
        QSignalSpy added(intake.get(), &MediaIntake::taskAdded);
        intake->loadFiles({url});
        ASSERT_TRUE(TestSupport::waitFor([&] { return !added.isEmpty(); }));
        const TranscriptionTask task = added.first().first().value<TranscriptionTask>();
        EXPECT_EQ(task.fileName(), QStringLiteral("caf\uFFFD \uFFFD.mp3")) << "shown with replacement characters";
        EXPECT_EQ(NativePath::fromUrl(task.fileURL), path) << "and reached by its bytes";
        EXPECT_EQ(task.fileSize, size);
        EXPECT_NEAR(task.duration, 2.0, 0.1);
        EXPECT_EQ(task.state, State::queued());
    }
    ::unlink(path.constData());
}

TEST_F(MediaIntakeTest, aCancelledPickAddsNothing)
{
    intake->importFiles({});
    EXPECT_FALSE(intake->isLoadingFile());
    testing::internal::CaptureStdout();
    intake->importFailed(QStringLiteral("The dialog was closed."));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to read file contents\nThe dialog was closed.\n");
    EXPECT_FALSE(intake->isLoadingFile());
    QCoreApplication::processEvents();
    EXPECT_EQ(store.count(), 0);
}

TEST_F(MediaIntakeTest, aSavedTranscriptionComesInFinishedWithTheRecordingBesideIt)
{
    const QString recording = file(QStringLiteral("Interview 3.m4a"));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=2"),
                                      recording}));
    Transcription saved = TestSupport::transcription({TestSupport::segment(0, 0, 150, QStringLiteral(" Hello")),
                                                      TestSupport::segment(1, 150, 4200, QStringLiteral(" there"))},
                                                     QStringLiteral("Interview 3.m4a"));
    TestSupport::writeFile(file(QStringLiteral("Interview 3.json")), TranscriptionJson::encode(saved));
    QDir().mkpath(file(QStringLiteral("elsewhere")));
    TestSupport::writeFile(file(QStringLiteral("elsewhere/Interview 3.json")), TranscriptionJson::encode(saved));

    const TranscriptionTask beside = pick(file(QStringLiteral("Interview 3.json")));
    EXPECT_TRUE(beside.state.is(State::Kind::done));
    EXPECT_EQ(beside.fileURL, QUrl::fromLocalFile(recording));
    EXPECT_NEAR(beside.duration, 2.0, 0.1) << "the recording beside it is measured";
    EXPECT_EQ(beside.id, saved.id);
    ASSERT_TRUE(store.transcription(beside.id));
    EXPECT_EQ(TranscriptionJson::encode(*store.transcription(beside.id)), TranscriptionJson::encode(saved))
        << "it is the file's transcription, as it was written";

    // Brought in again, from a folder without the recording: a second task.
    const TranscriptionTask alone = pick(file(QStringLiteral("elsewhere/Interview 3.json")));
    EXPECT_NE(alone.id, beside.id);
    EXPECT_TRUE(alone.state.is(State::Kind::done));
    EXPECT_EQ(alone.fileURL.fileName(), QStringLiteral("Interview 3.m4a"));
    EXPECT_FALSE(QFileInfo::exists(alone.fileURL.toLocalFile())) << "its recording is missing";
    EXPECT_DOUBLE_EQ(alone.duration, 42.0) << "as long as its segments reach";
    EXPECT_EQ(store.count(), 2);
}

TEST_F(MediaIntakeTest, AFileThatIsNoTranscriptionIsRefusedWithTheReason)
{
    TestSupport::writeFile(file(QStringLiteral("notes.json")), R"({"hello": "world"})");
    QSignalSpy refused(intake.get(), &MediaIntake::transcriptionRefused);
    intake->loadFiles({QUrl::fromLocalFile(file(QStringLiteral("notes.json")))});
    ASSERT_TRUE(refused.wait(10000));
    EXPECT_EQ(refused.first().at(0).toString(), QStringLiteral("notes.json"));
    EXPECT_TRUE(refused.first().at(1).toString().startsWith(QStringLiteral("Not a transcription")))
        << qPrintable(refused.first().at(1).toString());
    EXPECT_FALSE(intake->isLoadingFile());
    EXPECT_EQ(store.count(), 0);
}
