/*
 * Tests RecorderModel without a window, from listing the inputs to what a recording leaves on
 * disk, in the task store and in the library. Samples fed to a test sound server reach the
 * recorder, which writes them to a file and shows live lines; at the end it adds a finished task
 * to the store, which the library follows. The queue is held meanwhile, so file tasks wait. A test
 * must let the input open before it feeds, and let the samples arrive before it stops. Other tests
 * cover lost inputs, bad folders, silent or absent servers, quitting and recovery after a killed
 * process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "RecorderModel.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "export/ExportController.h"
#include "library/LibraryDatabase.h"
#include "library/TranscriptionLibrary.h"
#include "media/TaskRecord.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;

namespace {

// Asks for the inputs and waits for the answer.
bool listInputs(RecorderModel &recorder)
{
    // The spy has to exist before the request. An unreachable server counts as an answer too: the
    // signal then comes with no inputs, so false means that nothing came within ten seconds.
    QSignalSpy listed(&recorder, &RecorderModel::inputsChanged);
    recorder.refreshInputs();
    return listed.wait(10000);
}

// The program's objects over a test server, a private settings file, library
// and recordings folder, with the random test model and the Silero model.
class RecorderModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << server.problem().toStdString();
        if (!TestSupport::sileroModel())
            GTEST_SKIP() << "the Silero model is not in the test data";
        preference = std::make_unique<Preference>(
            std::make_shared<SettingsStore>(dir.filePath(QStringLiteral("settings.ini"))), QString());
        preference->store().setValue(QLatin1String(RecorderModel::folderKey), recordings());
        // The library follows the store while it is still empty, so it sees each task from the
        // moment it is added.
        library = std::make_unique<TranscriptionLibrary>(libraryPath(), true);
        library->follow(&store);
        queue = std::make_unique<TranscriptionQueue>(
            &store,
            [] {
                ModelResources models;
                models.speechModel = TestSupport::generatedModel();
                models.vadModel = TestSupport::sileroModel();
                auto controller = std::make_shared<TranscriptionController>(models);
                controller->whisperContext()->setThreadCount(1);
                return controller;
            },
            [](const std::shared_ptr<TranscriptionController> &controller) {
                // File tasks run on the controller's own context, and so with the same test models
                // and single thread.
                return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
            });
        queue->startMonitoring();
        recorder = std::make_unique<RecorderModel>(&store, queue.get(), preference.get());
        ASSERT_TRUE(listInputs(*recorder));
    }

    void TearDown() override
    {
        // The recorder holds a raw pointer to the queue, so it goes before the queue shuts down.
        // The queue is null when SetUp() was skipped early.
        recorder.reset();
        if (queue)
            queue->shutDown();
    }

    QString recordings() const { return dir.filePath(QStringLiteral("Recordings")); }
    QString libraryPath() const { return dir.filePath(QStringLiteral("library.sqlite")); }

    // Starts recording and feeds the samples; fails the test when it cannot start.
    void recordFeeding(const std::vector<float> &samples)
    {
        // A failed assertion here returns from this helper alone; the calling test carries on to
        // its own checks.
        recorder->start();
        ASSERT_TRUE(recorder->isRecording()) << recorder->message().toStdString();
        // Samples fed before the input is open would go to no one.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !recorder->isOpening(); }, std::chrono::seconds(10)));
        // Opening also ends when it fails, so the recording is checked again before anything is
        // fed.
        ASSERT_TRUE(recorder->isRecording()) << recorder->message().toStdString();
        server.feed(samples);
    }

    // Stops once the recording has all it was fed, and gives the task it added.
    std::optional<TranscriptionTask> stopAfter(double seconds)
    {
        // Two waits are needed: the server must have sent everything, and the recorder must have
        // taken it in. The 0.1 s margin allows for a last piece still on its way: after 3 s of
        // feed, 2.9 s is enough. Gives nullopt if that is not reached in 20 s.
        server.waitFed();
        if (!TestSupport::waitFor([&] { return recorder->elapsedSeconds() >= seconds - 0.1; },
                                  std::chrono::seconds(20)))
            return std::nullopt;
        return stopNow();
    }

    // Stops without waiting for more sound, so it also serves a paused recording. Gives nullopt
    // when no recording is added within a minute.
    std::optional<TranscriptionTask> stopNow()
    {
        QSignalSpy added(recorder.get(), &RecorderModel::recordingAdded);
        recorder->stop();
        if (!added.wait(60000))
            return std::nullopt;
        // The signal's first argument is the new task's id; the task itself is read from the
        // store.
        return store.task(QUuid::fromString(added.first().first().toString()));
    }

    // Members are destroyed from the bottom up, so the recorder, the queue and the library are
    // gone before the store they point to.
    TestPulseServer server;
    QTemporaryDir dir;
    std::unique_ptr<Preference> preference;
    TaskStore store;
    std::unique_ptr<TranscriptionLibrary> library;
    std::unique_ptr<TranscriptionQueue> queue;
    std::unique_ptr<RecorderModel> recorder;
};

} // namespace

TEST_F(RecorderModelTest, offersTheServersInputsAndKeepsTheChoice)
{
    ASSERT_TRUE(recorder->isAvailable()) << recorder->unavailableReason().toStdString();
    const QList<AudioInput> &inputs = recorder->inputs();
    // At least the feed and a monitor, which is an input that hears what an output plays.
    ASSERT_GE(inputs.size(), 2);
    // The server's default comes first-chosen.
    EXPECT_EQ(inputs.value(recorder->inputIndex()).name, QByteArray("feed"));
    const auto monitor =
        std::find_if(inputs.begin(), inputs.end(), [](const AudioInput &input) { return input.isMonitor; });
    ASSERT_NE(monitor, inputs.end());
    // The distance from the start of the list is the index the model expects.
    recorder->setInputIndex(int(monitor - inputs.begin()));
    recorder->setLanguageIndex(3);

    // A second recorder shares only the store, queue and settings with the first, so the choice
    // must have come through one of those and not from the first recorder's memory.
    RecorderModel again(&store, queue.get(), preference.get());
    ASSERT_TRUE(listInputs(again));
    // Compares positions, which relies on the server listing its inputs in the same order both
    // times.
    EXPECT_EQ(again.inputIndex(), int(monitor - inputs.begin()));
    EXPECT_EQ(again.languageIndex(), 3);
}

TEST_F(RecorderModelTest, aRecordingBecomesAStoredFinishedTaskWhileFileTasksWait)
{
    std::vector<float> fed = TestPulseServer::speech(QStringLiteral("This is the first sentence."), 0.3);
    const std::vector<float> second = TestPulseServer::speech(QStringLiteral("And here comes a second one."), 0.8);
    // A second of silence separates the sentences, so that the first can be finished as a line
    // while the second is still to come.
    fed.insert(fed.end(), 16000, 0.0f);
    fed.insert(fed.end(), second.begin(), second.end());
    // At 16,000 samples a second, 48,000 samples make 3 seconds.
    const double fedSeconds = double(fed.size()) / 16000;

    recordFeeding(fed);
    // A file added now waits for the recording's end.
    const QString wav = dir.filePath(QStringLiteral("file.wav"));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), wav,
                                      QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("1")}));
    const TranscriptionTask fileTask = makeTaskRecord(QUrl::fromLocalFile(wav));
    // The task is in the store before it is queued, since its state is read from there by id.
    store.append(fileTask);
    queue->append(fileTask, SourceAudio::autoDetect());

    // A line arrives while the input still speaks.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !recorder->lines().isEmpty(); }, std::chrono::seconds(30)));
    // The half second of margin shows that the line came during the recording and not from a last
    // pass at its end.
    EXPECT_LT(recorder->elapsedSeconds(), fedSeconds - 0.5);
    // Still queued although the queue has had time to start it: the recording holds the queue.
    EXPECT_TRUE(store.task(fileTask.id)->state.is(State::Kind::queued));

    const std::optional<TranscriptionTask> task = stopAfter(fedSeconds);
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->state.is(State::Kind::done));
    EXPECT_EQ(QFileInfo(task->fileURL.toLocalFile()).absolutePath(), QDir(recordings()).absolutePath());
    EXPECT_TRUE(task->fileName().startsWith(QLatin1String("Recording ")));
    // The duration must match what was fed, so neither the opening of the input nor the stop may
    // add or drop more than 50 ms.
    EXPECT_NEAR(task->duration, fedSeconds, 0.05);

    // The file holds what was fed: the same length within 50 ms, and the
    // same samples (16 bits each way).
    const std::vector<float> recorded = TestSupport::decodeToSamples(task->fileURL.toLocalFile());
    // 800 samples are 0.05 s at 16,000 a second.
    EXPECT_NEAR(double(recorded.size()), double(fed.size()), 800);
    float largest = 0;
    // Compared index by index from the first sample, so speech that was lost or shifted shows up
    // as a large difference. The shorter length bounds the loop, as the two may differ slightly.
    for (size_t i = 0; i < std::min(recorded.size(), fed.size()); ++i)
        largest = std::max(largest, std::abs(recorded[i] - fed[i]));
    // Three steps of a 16-bit sample, about 0.00009, leave room for the rounding in each
    // conversion.
    EXPECT_LE(largest, 3.0f / 32767);

    // Its transcription is the live one, and it exports.
    const auto transcription = store.transcription(task->id);
    ASSERT_TRUE(transcription);
    ASSERT_FALSE(transcription->segments.isEmpty());
    // The live lines are still there after the stop, and each must have become one segment.
    EXPECT_EQ(transcription->segments.size(), recorder->lines().size());
    const std::optional<QString> srt = ExportController().srtText(*transcription);
    ASSERT_TRUE(srt);
    EXPECT_TRUE(srt->contains(QLatin1String("-->")));

    // The file task carries on after the recording.
    ASSERT_TRUE(TestSupport::waitFor([&] { return store.task(fileTask.id)->state.is(State::Kind::done); }));

    // The library kept the recording's task with its transcription.
    library->flush();
    // Opens the database file anew, read-only: this checks what is on disk and not what the
    // library holds in memory.
    LibraryDatabase database(libraryPath(), LibraryDatabase::Access::readOnly);
    const std::optional<Transcription> stored = database.transcription(task->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->segments.size(), transcription->segments.size());
}

TEST_F(RecorderModelTest, transcribeAgainRunsTheRecordingThroughTheFilePipeline)
{
    recordFeeding(TestPulseServer::speech(QStringLiteral("Once more, please."), 0.3));
    // The exact length does not matter here; 0.9 s recorded is enough to stop.
    const std::optional<TranscriptionTask> task = stopAfter(1.0);
    ASSERT_TRUE(task);
    QSignalSpy changed(&store, &TaskStore::taskChanged);
    queue->transcribeAgain(task->id, SourceAudio::autoDetect());
    // Checked at once, because the task was already done: without this, the wait below could pass
    // on its old state.
    EXPECT_TRUE(store.task(task->id)->state.is(State::Kind::queued));
    ASSERT_TRUE(TestSupport::waitFor([&] { return store.task(task->id)->state.is(State::Kind::done); }));
    // At least one change to queued and one back to done, both on the same task id.
    EXPECT_GE(changed.count(), 2);
    EXPECT_TRUE(store.transcription(task->id));
}

// The bad conditions, each ending in a clear message and nothing lost.
TEST_F(RecorderModelTest, anInputThatGoesKeepsTheRecordingUpToThen)
{
    recordFeeding(TestPulseServer::speech(QStringLiteral("The microphone is about to go."), 0.2));
    server.waitFed();
    // Makes sure there is over a second to keep before the input is taken away.
    ASSERT_TRUE(TestSupport::waitFor([&] { return recorder->elapsedSeconds() > 1.0; }));
    QSignalSpy added(recorder.get(), &RecorderModel::recordingAdded);
    // Removes the input in the middle of the recording. Nobody calls stop(), so the recorder has
    // to notice the loss and finish on its own.
    ASSERT_TRUE(server.unloadFeed());
    ASSERT_TRUE(added.wait(60000));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->message().isEmpty());
    const auto task = store.task(QUuid::fromString(added.first().first().toString()));
    ASSERT_TRUE(task);
    EXPECT_FALSE(TestSupport::decodeToSamples(task->fileURL.toLocalFile()).empty());
    // The queue must be let go on this path too, or file tasks would wait for good.
    EXPECT_FALSE(queue->isHeld());
}

TEST_F(RecorderModelTest, aFolderThatCannotBeWrittenRefusesToStart)
{
    // Root writes anywhere: a folder under a file can be made by nobody.
    TestSupport::writeFile(dir.filePath(QStringLiteral("file")), "x");
    // Changed after the recorder was built, so start() has to go by the folder that is in the
    // settings now.
    preference->store().setValue(QLatin1String(RecorderModel::folderKey),
                                 dir.filePath(QStringLiteral("file/Recordings")));
    recorder->start();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(recorder->message().isEmpty());
    // A refused start must leave no trace: the queue is not held and no task is added.
    EXPECT_FALSE(queue->isHeld());
    EXPECT_EQ(store.count(), 0);
}

TEST_F(RecorderModelTest, aChosenFolderIsTakenOnlyWhenRecordingsCanBeWrittenThere)
{
    TestSupport::writeFile(dir.filePath(QStringLiteral("file")), "x");
    const QString made = dir.filePath(QStringLiteral("Chosen/Talks"));
    // The rows build on each other and their order matters: the two refused ones expect the folder
    // chosen in the first to stay in use.
    struct Choice {
        const char *what;
        QUrl folder;
        QString kept; // the folder in use afterwards
        bool refused;
    };
    const Choice choices[] = {
        {"a folder not there yet is made", QUrl::fromLocalFile(made), made, false},
        {"a folder under a file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("file/Talks"))), made, true},
        {"a folder that is not local", QUrl(QStringLiteral("https://example.org/talks")), made, true},
        {"the earlier folder again", QUrl::fromLocalFile(recordings()), recordings(), false},
    };
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.what);
        // A new spy for each row, so the count is that row's own. Exactly one signal is expected
        // even for a refusal.
        QSignalSpy changed(recorder.get(), &RecorderModel::recordingsFolderChanged);
        recorder->chooseRecordingsFolder(choice.folder);
        EXPECT_EQ(changed.count(), 1);
        // The last row follows two refusals, so it also shows that a good choice clears the
        // earlier error.
        EXPECT_EQ(recorder->folderError().isEmpty(), !choice.refused);
        EXPECT_EQ(QDir(recorder->recordingsFolder()), QDir(choice.kept));
        // True for refused rows as well: the folder kept is the one chosen before, not the
        // default.
        EXPECT_TRUE(recorder->isRecordingsFolderChosen());
    }
    EXPECT_TRUE(QFileInfo(made).isDir());
    // Hidden entries are listed too, so a leftover whose name begins with a dot would be found.
    EXPECT_TRUE(QDir(made).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "the probe is removed";

    // A recording goes to the chosen folder.
    recorder->chooseRecordingsFolder(QUrl::fromLocalFile(made));
    std::vector<float> fed = TestPulseServer::speech(QStringLiteral("Kept elsewhere."), 0.3);
    recordFeeding(fed);
    const std::optional<TranscriptionTask> task = stopAfter(double(fed.size()) / 16000);
    ASSERT_TRUE(task);
    EXPECT_EQ(QFileInfo(task->fileURL.toLocalFile()).absolutePath(), QDir(made).absolutePath());

    recorder->useDefaultRecordingsFolder();
    EXPECT_FALSE(recorder->isRecordingsFolderChosen());
    // Compares the end alone, as the path before it depends on the system and the user.
    EXPECT_TRUE(recorder->recordingsFolder().endsWith(QLatin1String("Parlune/Recordings")));
}

// A sound server that takes connections and never answers: libpulse waits
// for it half a minute before it gives up. Closing it ends every wait.
class SilentServer {
public:
    explicit SilentServer(const QString &path)
    {
        // A failure in any step is not reported from the constructor; isListening() tells.
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        // Copies at most one byte less than the field holds. The struct was zeroed, so the path
        // keeps its closing zero.
        std::memcpy(address.sun_path, name.constData(), std::min(size_t(name.size()), sizeof address.sun_path - 1));
        // Nothing ever calls accept(): the system completes up to about eight connections by
        // itself and keeps them waiting, so a client connects and then hears nothing.
        m_listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                      && ::listen(m_socket, 8) == 0;
    }
    ~SilentServer() { close(); }
    bool isListening() const { return m_listening; }
    // Can be called twice: the descriptor is set to -1, so the destructor does nothing after an
    // early close. Closing also drops the connections still waiting to be accepted.
    void close()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    bool m_listening = false;
};

TEST_F(RecorderModelTest, aServerThatDoesNotAnswerNeverHoldsTheWindow)
{
    SilentServer silent(dir.filePath(QStringLiteral("silent")));
    ASSERT_TRUE(silent.isListening());
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Points new connections at the silent socket, which is already listening. The old value is
    // put back once the recording has ended.
    qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("silent")).toLocal8Bit());
    // start() returns while the server has said nothing: it was not waited for.
    recorder->start();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->isOpening());
    // The queue is held from start() on, not from the moment the input opens.
    EXPECT_TRUE(queue->isHeld());
    // Both calls come before any sound has, and must return without waiting for the server as
    // well.
    recorder->pause();
    recorder->stop();

    QSignalSpy changed(recorder.get(), &RecorderModel::recordingChanged);
    silent.close();
    // Closing the server fails the pending connection, and with that the recording ends.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !recorder->isRecording(); }, std::chrono::seconds(30)));
    qputenv("PULSE_SERVER", previous);
    EXPECT_FALSE(recorder->message().isEmpty()) << "it says why nothing was recorded";
    EXPECT_FALSE(queue->isHeld());
    EXPECT_EQ(store.count(), 0);
    // Neither a sound file nor a hidden marker may stay behind for a recording that never got any
    // sound.
    EXPECT_TRUE(QDir(recordings()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RecorderModelTest, pauseAndResumeAtTheEdges)
{
    // Before a recording: nothing to pause.
    recorder->pause();
    EXPECT_FALSE(recorder->isPaused());
    recordFeeding(TestPulseServer::speech(QStringLiteral("Pause here."), 0.2));
    recorder->resume(); // not paused: nothing happens
    EXPECT_FALSE(recorder->isPaused());
    server.waitFed();
    ASSERT_TRUE(TestSupport::waitFor([&] { return recorder->elapsedSeconds() > 0.8; }));
    recorder->pause();
    // A second pause must change nothing; if pause() were a toggle, it would resume.
    recorder->pause();
    EXPECT_TRUE(recorder->isPaused());
    const double beforePause = recorder->elapsedSeconds();
    // Stopped while paused: the file is whole and holds what came before.
    const std::optional<TranscriptionTask> task = stopNow();
    ASSERT_TRUE(task);
    // Sound taken in just before the pause may make the file longer than the time shown, but never
    // shorter.
    EXPECT_GE(task->duration, beforePause);
    // Samples divided by 16,000 give seconds, so the stored duration must agree with the file to
    // within 50 ms.
    EXPECT_NEAR(double(TestSupport::decodeToSamples(task->fileURL.toLocalFile()).size()) / 16000, task->duration, 0.05);
}

TEST_F(RecorderModelTest, theEndOfTheProgramFinishesAndKeepsTheRecording)
{
    recordFeeding(TestPulseServer::speech(QStringLiteral("Quitting now."), 0.2));
    server.waitFed();
    ASSERT_TRUE(TestSupport::waitFor([&] { return recorder->elapsedSeconds() > 0.8; }));
    // Read while recording: the file already has its final name, which the finished task must
    // carry.
    const QString path = QDir(recordings()).entryList({QStringLiteral("*.flac")}).value(0);
    recorder->shutDown();
    EXPECT_FALSE(recorder->isRecording());
    // No wait between shutDown() and this check: it has to finish the file and add the task before
    // it returns, as no event loop would run after it when the program ends.
    ASSERT_EQ(store.count(), 1);
    const TranscriptionTask task = store.tasks().first();
    EXPECT_TRUE(task.state.is(State::Kind::done));
    EXPECT_EQ(task.fileName(), path);
    EXPECT_FALSE(TestSupport::decodeToSamples(task.fileURL.toLocalFile()).empty());
    // Nothing says it is unfinished at the next start.
    EXPECT_TRUE(LiveRecording::unfinishedRecordings(recordings()).isEmpty());
}

TEST_F(RecorderModelTest, aRecordingLeftByAKilledProcessIsOfferedAtTheNextStart)
{
    // What a killed process leaves: the file so far and its marker, naming a
    // process that is gone.
    QDir().mkpath(recordings());
    const QString path = QDir(recordings()).filePath(QStringLiteral("Recording 2027-01-01 10-00-00.flac"));
    // One second of a plain tone gives a real sound file that can be opened.
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), path,
                                      QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                                      QStringLiteral("300")}));
    // The marker is named after its recording, with a dot in front and ".unfinished" behind, and
    // holds a process number. This one is above the highest number Linux gives out, so it cannot
    // belong to a running process.
    TestSupport::writeFile(
        QDir(recordings()).filePath(QStringLiteral(".Recording 2027-01-01 10-00-00.flac.unfinished")), "999999999");
    recorder->recoverUnfinished();
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.tasks().first().fileName(), QFileInfo(path).fileName());
    // Unlike a recording that ended normally, this one is not done: it is added as a task that can
    // still be started.
    EXPECT_TRUE(store.tasks().first().isStartable());
    EXPECT_FALSE(recorder->message().isEmpty());
    // Offered once.
    recorder->recoverUnfinished();
    // The second call must not add the same file again.
    EXPECT_EQ(store.count(), 1);
}

// Stands outside the fixture, so it needs neither the test server nor the Silero model and is not
// skipped without them.
TEST(RecorderModelWithoutServerTest, noInputDisablesRecordAndSaysWhy)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Set before the recorder is made, so nothing it does can reach a real sound server.
    qputenv("PULSE_SERVER", "unix:/nonexistent/parlune-test/native");
    QTemporaryDir dir;
    Preference preference(std::make_shared<SettingsStore>(dir.filePath(QStringLiteral("settings.ini"))), QString());
    TaskStore store;
    TranscriptionQueue queue(
        &store, [] { return std::shared_ptr<TranscriptionController>(); },
        [](const std::shared_ptr<TranscriptionController> &) { return nullptr; });
    RecorderModel recorder(&store, &queue, &preference);
    ASSERT_TRUE(listInputs(recorder));
    EXPECT_FALSE(recorder.isAvailable());
    EXPECT_FALSE(recorder.unavailableReason().isEmpty());
    // The refusal must come from the model itself and not depend on a disabled button.
    recorder.start();
    EXPECT_FALSE(recorder.isRecording());
    qputenv("PULSE_SERVER", previous);
}
