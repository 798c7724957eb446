#include <QSignalSpy>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "engine/Channel.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "media/MediaFixtures.h"
#include "media/TaskRecord.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using TestSupport::LogCapture;
using TestSupport::waitFor;

namespace {

// A session the test drives step by step: each step the test sends runs on
// the worker against the delegate, until a step ends the run.
struct Script {
    struct Step {
        std::function<bool(TranscriptionTask &, const DelegateLink &)> act; // true: the run ends
    };
    Channel<Step> steps;
    std::atomic<int> runs{0};
    std::mutex mutex;
    QList<QUuid> ranTasks;
    QList<SourceAudio> languages;
};

class ScriptedSession : public TranscriptionWorkExecutor {
public:
    explicit ScriptedSession(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void run(const TranscriptionTask &task, const SourceAudio &sourceAudio, const DelegateLink &delegate) override
    {
        {
            std::lock_guard lock(m_script->mutex);
            m_script->ranTasks.append(task.id);
            m_script->languages.append(sourceAudio);
        }
        ++m_script->runs;
        TranscriptionTask working = task;
        while (auto step = m_script->steps.next()) {
            if (step->act(working, delegate))
                return;
        }
    }

private:
    std::shared_ptr<Script> m_script;
};

Script::Step progress(double x)
{
    return {[x](TranscriptionTask &task, const DelegateLink &delegate) {
        if (delegate.isTaskCanceled(task))
            return false;
        task.state = State::progress(x);
        delegate.update(task);
        return false;
    }};
}

Script::Step finish(State state)
{
    return {[state](TranscriptionTask &task, const DelegateLink &delegate) {
        task.state = state;
        delegate.update(task);
        return true;
    }};
}

// The run ends done, with an empty transcription.
Script::Step finishDone()
{
    return {[](TranscriptionTask &task, const DelegateLink &delegate) {
        task.state = State::done();
        delegate.finished(task, Transcription{});
        return true;
    }};
}

Script::Step askCanceled(std::shared_ptr<std::atomic<int>> answer)
{
    return {[answer](TranscriptionTask &task, const DelegateLink &delegate) {
        *answer = delegate.isTaskCanceled(task) ? 1 : 0;
        return false;
    }};
}

std::shared_ptr<TranscriptionController> makeController()
{
    return std::make_shared<TranscriptionController>(ModelResources{TestSupport::generatedModel(), std::nullopt});
}

class TranscriptionQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<Script>();
        auto s = script;
        model = std::make_unique<TranscriptionQueue>(
            &store, [] { return makeController(); },
            [s](const std::shared_ptr<TranscriptionController> &) { return std::make_unique<ScriptedSession>(s); });
    }

    void TearDown() override
    {
        // Let a run still waiting for steps end, so it reports nothing later.
        script->steps.finish();
        if (model)
            waitFor([this] { return !model->isRunning(); }, std::chrono::seconds(5));
    }

    TranscriptionTask addTask(const QString &name = QStringLiteral("a.mp3"))
    {
        TranscriptionTask task;
        task.id = QUuid::createUuid();
        task.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
        task.fileType = TranscriptionTask::FileType::forFileName(name);
        task.state = State::notStarted();
        store.append(task);
        return task;
    }

    State stateOf(const TranscriptionTask &task) const { return store.task(task.id)->state; }
    bool runs(int n)
    {
        return waitFor([&] { return script->runs >= n; }, std::chrono::seconds(10));
    }

    std::shared_ptr<Script> script;
    TaskStore store;
    std::unique_ptr<TranscriptionQueue> model;
    const SourceAudio german{2, QStringLiteral("de"), QStringLiteral("German")};
};

} // namespace

TEST_F(TranscriptionQueueTest, tasksRunOneAtATimeInQueueOrder)
{
    const TranscriptionTask a = addTask(), b = addTask(), c = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{c.id, a.id, b.id}, german);
    EXPECT_EQ(stateOf(a), State::queued());
    EXPECT_EQ(store.task(a.id)->sourceAudio, german);

    ASSERT_TRUE(runs(1));
    script->steps.send(progress(0.5));
    ASSERT_TRUE(waitFor([&] { return stateOf(a) == State::progress(0.5); }));
    EXPECT_EQ(stateOf(b), State::queued()) << "the second waits for the first";
    EXPECT_EQ(script->runs, 1);

    script->steps.send(finishDone());
    ASSERT_TRUE(runs(2));
    script->steps.send(finish(State::error(QStringLiteral("broken"))));
    ASSERT_TRUE(runs(3));
    script->steps.send(finishDone());
    ASSERT_TRUE(waitFor([&] { return stateOf(c).is(State::Kind::done); }));

    std::lock_guard lock(script->mutex);
    EXPECT_EQ(script->ranTasks, (QList<QUuid>{a.id, b.id, c.id})) << "a batch runs in list order";
    EXPECT_TRUE(stateOf(a).is(State::Kind::done));
    EXPECT_EQ(stateOf(b), State::error(QStringLiteral("broken")));
    EXPECT_EQ(store.doneCount(), 2);
}

TEST_F(TranscriptionQueueTest, appendQueuesOnlyStartableTasks)
{
    TranscriptionTask done = addTask();
    TranscriptionTask finished = *store.task(done.id);
    finished.state = State::done();
    store.finish(finished, std::make_shared<const Transcription>());
    model->append(*store.task(done.id), german);
    EXPECT_TRUE(stateOf(done).is(State::Kind::done));
    EXPECT_FALSE(store.task(done.id)->sourceAudio.has_value());

    // A failed run may be tried again; a file the engine cannot read never runs.
    TranscriptionTask failed = addTask();
    store.setState(failed.id, State::error(QStringLiteral("x")));
    model->append(*store.task(failed.id), german);
    EXPECT_EQ(stateOf(failed), State::queued());
    EXPECT_EQ(store.task(failed.id)->sourceAudio, german);
    TranscriptionTask unreadable = addTask(QStringLiteral("notes.txt"));
    store.setState(unreadable.id, State::error(QStringLiteral("x")));
    model->append(*store.task(unreadable.id), german);
    EXPECT_TRUE(stateOf(unreadable).is(State::Kind::error));

    TranscriptionTask canceled = addTask();
    model->append(*store.task(canceled.id), SourceAudio::autoDetect());
    model->cancel(canceled.id);
    EXPECT_EQ(stateOf(canceled), State::canceled());
    model->append(*store.task(canceled.id), german);
    EXPECT_EQ(stateOf(canceled), State::queued());
    EXPECT_EQ(store.task(canceled.id)->sourceAudio, german);

    TranscriptionTask stranger = addTask();
    store.remove(stranger.id);
    model->append(stranger, german);
    EXPECT_EQ(store.count(), 4);
}

TEST_F(TranscriptionQueueTest, aTaskCancelledWhileQueuedIsSkippedAtItsTurn)
{
    const TranscriptionTask first = addTask(), second = addTask(), third = addTask();
    LogCapture log;
    model->startMonitoring();
    model->transcribe(QList<QUuid>{first.id, second.id, third.id}, german);
    ASSERT_TRUE(runs(1));
    model->cancel(second.id);
    EXPECT_EQ(stateOf(second), State::canceled());
    script->steps.send(finishDone());
    ASSERT_TRUE(runs(2));
    {
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->ranTasks.last(), third.id);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtInfoMsg,
                             QStringLiteral("Not Process task#") + second.id.toString(QUuid::WithoutBraces)))
        << qPrintable(log.dump());
    script->steps.send(finishDone());
}

TEST_F(TranscriptionQueueTest, aTaskCancelledWhileRunningStaysCancelled)
{
    const TranscriptionTask task = addTask(), next = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{task.id, next.id}, german);
    ASSERT_TRUE(runs(1));
    script->steps.send(progress(0.3));
    ASSERT_TRUE(waitFor([&] { return stateOf(task) == State::progress(0.3); }));

    model->cancel(task.id);
    EXPECT_EQ(stateOf(task), State::canceled()) << "at once";

    // Reports the session sends later change nothing.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    script->steps.send(askCanceled(answer));
    script->steps.send({[](TranscriptionTask &t, const DelegateLink &d) {
        t.state = State::progress(0.6);
        d.update(t);
        return false;
    }});
    script->steps.send(finish(State::canceled()));
    ASSERT_TRUE(runs(2)) << "the monitor moves on once the run returns";
    EXPECT_EQ(*answer, 1);
    EXPECT_EQ(stateOf(task), State::canceled());
    script->steps.send(finishDone());
}

TEST_F(TranscriptionQueueTest, removedTasksAreSkippedOrTreatedAsCancelled)
{
    const TranscriptionTask running = addTask(), waiting = addTask(), last = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{running.id, waiting.id, last.id}, german);
    ASSERT_TRUE(runs(1));

    EXPECT_TRUE(store.remove(running.id));
    EXPECT_TRUE(store.remove(waiting.id));
    EXPECT_EQ(store.count(), 1);
    auto answer = std::make_shared<std::atomic<int>>(-1);
    script->steps.send(askCanceled(answer));
    script->steps.send(finishDone());
    ASSERT_TRUE(runs(2));
    EXPECT_EQ(*answer, 1) << "a removed task counts as cancelled";
    {
        std::lock_guard lock(script->mutex);
        EXPECT_EQ(script->ranTasks.last(), last.id) << "the removed waiting task is not found at its turn";
    }
    EXPECT_EQ(store.count(), 1) << "a late update finds no task";
    script->steps.send(finishDone());
}

TEST_F(TranscriptionQueueTest, aTaskQueuedTwiceRunsOnce)
{
    const TranscriptionTask blocker = addTask(), task = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{blocker.id, task.id}, german);
    ASSERT_TRUE(runs(1));
    model->cancel(task.id);
    model->append(*store.task(task.id), german); // its id now stands in the queue twice
    script->steps.send(finishDone());
    ASSERT_TRUE(runs(2));
    script->steps.send(finishDone());
    ASSERT_TRUE(waitFor([&] { return stateOf(task).is(State::Kind::done); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(script->runs, 2);
}

TEST_F(TranscriptionQueueTest, unknownIdsQueueNothing)
{
    addTask();
    LogCapture log;
    model->transcribe(QList<QUuid>{QUuid::createUuid()}, german);
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtInfoMsg, QStringLiteral("Found 0 task(s)")));
    EXPECT_EQ(store.tasks().first().state, State::notStarted());
}

namespace {

// A controller factory that waits, on the loading thread, until the test lets it go.
struct GatedFactory {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Channel<bool>> gate = std::make_shared<Channel<bool>>();

    TranscriptionQueue::ControllerFactory factory(bool succeeds) const
    {
        return [calls = calls, gate = gate, succeeds]() -> std::shared_ptr<TranscriptionController> {
            ++*calls;
            // Bounded, so that a failing test still ends.
            gate->next(std::chrono::seconds(30), nullptr);
            if (!succeeds)
                return std::make_shared<TranscriptionController>(ModelResources{});
            return makeController();
        };
    }
};

} // namespace

TEST_F(TranscriptionQueueTest, aReloadWaitsForTheRunningTaskAndQueuedTasksWaitForIt)
{
    const TranscriptionTask first = addTask(), second = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{first.id, second.id}, german);
    ASSERT_TRUE(runs(1));

    GatedFactory gated;
    QSignalSpy loading(model.get(), &TranscriptionQueue::engineLoadingChanged);
    QSignalSpy reloaded(model.get(), &TranscriptionQueue::engineReloaded);
    model->reloadEngine(gated.factory(true));
    EXPECT_TRUE(model->isEngineLoading());
    EXPECT_EQ(loading.size(), 1);
    script->steps.send(progress(0.5));
    ASSERT_TRUE(waitFor([&] { return stateOf(first) == State::progress(0.5); })) << "the running task goes on";
    EXPECT_EQ(*gated.calls, 0) << "the engine is not replaced under a running task";

    script->steps.send(finishDone());
    ASSERT_TRUE(waitFor([&] { return *gated.calls == 1; }));
    EXPECT_FALSE(model->transcriptionController()) << "the old engine goes before the new one loads";
    QCoreApplication::processEvents();
    EXPECT_EQ(script->runs, 1) << "the next task waits for the engine";
    EXPECT_EQ(stateOf(second), State::queued());

    gated.gate->send(true);
    ASSERT_TRUE(reloaded.wait(20000));
    EXPECT_TRUE(reloaded.first().first().toBool());
    EXPECT_FALSE(model->isEngineLoading());
    EXPECT_TRUE(model->transcriptionController());
    ASSERT_TRUE(runs(2));
    script->steps.send(finishDone());
    ASSERT_TRUE(waitFor([&] { return stateOf(second).is(State::Kind::done); }));
}

TEST_F(TranscriptionQueueTest, aFailedReloadShowsItsErrorAndAGoodOneClearsIt)
{
    QSignalSpy errorChanged(model.get(), &TranscriptionQueue::engineErrorChanged);
    QSignalSpy reloaded(model.get(), &TranscriptionQueue::engineReloaded);
    GatedFactory gated;
    gated.gate->send(true);
    model->reloadEngine(gated.factory(false));
    ASSERT_TRUE(reloaded.wait(20000));
    EXPECT_FALSE(reloaded.first().first().toBool());
    EXPECT_EQ(model->engineErrorText(), QStringLiteral("The transcription model ggml-base-q5_1.bin is not installed."));
    EXPECT_FALSE(errorChanged.isEmpty());

    const TranscriptionTask task = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{task.id}, german);
    ASSERT_TRUE(waitFor([&] { return stateOf(task).is(State::Kind::error); }));

    // A reload asked for while another loads waits for it, then counts:
    // one word at the end, from the later one.
    gated.gate->send(true);
    gated.gate->send(true);
    model->reloadEngine(gated.factory(false));
    model->reloadEngine(gated.factory(true));
    ASSERT_TRUE(waitFor([&] { return reloaded.size() == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(reloaded.last().first().toBool());
    EXPECT_FALSE(model->hasEngineError());
    EXPECT_EQ(*gated.calls, 3);
}

// The first run: files added before a model is installed fail, and run by
// themselves, in their languages, once an engine loads; a task that failed
// otherwise, or that was deleted meanwhile, is left alone.
TEST_F(TranscriptionQueueTest, tasksThatFailedForWantOfAnEngineRunWhenOneLoads)
{
    QSignalSpy reloaded(model.get(), &TranscriptionQueue::engineReloaded);
    GatedFactory gated;
    gated.gate->send(true);
    model->reloadEngine(gated.factory(false));
    ASSERT_TRUE(reloaded.wait(20000));

    const TranscriptionTask first = addTask(), second = addTask(), deleted = addTask(), other = addTask();
    model->startMonitoring();
    model->transcribe(QList<QUuid>{first.id, deleted.id}, german);
    model->transcribe(QList<QUuid>{second.id}, SourceAudio::autoDetect());
    ASSERT_TRUE(waitFor([&] { return stateOf(second).is(State::Kind::error); }));
    EXPECT_TRUE(stateOf(first).is(State::Kind::error));
    EXPECT_EQ(model->waitingForEngine(), (QList<QUuid>{first.id, deleted.id, second.id}));
    store.remove(deleted.id);
    store.setState(other.id, State::error(QStringLiteral("The file is damaged.")));
    EXPECT_EQ(model->waitingForEngine(), (QList<QUuid>{first.id, second.id}));

    gated.gate->send(true);
    model->reloadEngine(gated.factory(true));
    ASSERT_TRUE(waitFor([&] { return reloaded.size() == 2; }, std::chrono::seconds(20)));
    ASSERT_TRUE(runs(1));
    script->steps.send(finishDone());
    ASSERT_TRUE(runs(2));
    script->steps.send(finishDone());
    ASSERT_TRUE(waitFor([&] { return stateOf(second).is(State::Kind::done); }));
    EXPECT_TRUE(stateOf(first).is(State::Kind::done));
    EXPECT_EQ(script->ranTasks, (QList<QUuid>{first.id, second.id})) << "in the order they failed";
    EXPECT_EQ(script->languages, (QList<SourceAudio>{german, SourceAudio::autoDetect()}));
    EXPECT_TRUE(stateOf(other).is(State::Kind::error));
    EXPECT_TRUE(model->waitingForEngine().isEmpty());
}

TEST_F(TranscriptionQueueTest, shuttingDownWaitsForAnEngineBeingLoaded)
{
    GatedFactory gated;
    QSignalSpy reloaded(model.get(), &TranscriptionQueue::engineReloaded);
    model->reloadEngine(gated.factory(true));
    ASSERT_TRUE(waitFor([&] { return *gated.calls == 1; }));
    gated.gate->send(true);
    model->shutDown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reloaded.isEmpty()) << "a load that ended after the shutdown reports nothing";
    model.reset();
    QCoreApplication::processEvents();
}

TEST(TranscriptionQueueWithoutEngineTest, queuedTasksFailWithTheEngineError)
{
    LogCapture log;
    TaskStore store;
    TranscriptionQueue model(
        &store,
        []() -> std::shared_ptr<TranscriptionController> {
            return std::make_shared<TranscriptionController>(ModelResources{});
        },
        nullptr);
    ASSERT_TRUE(model.hasEngineError());
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("Engine unavailable: ")));

    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("wav"));
    store.append(task);
    model.startMonitoring();
    model.append(task, SourceAudio::autoDetect());
    ASSERT_TRUE(waitFor([&] { return store.task(task.id)->state.is(State::Kind::error); }));
    EXPECT_EQ(store.task(task.id)->state.message(),
              QStringLiteral("The transcription model ggml-base-q5_1.bin is not installed."));

    TaskStore otherStore;
    TranscriptionQueue silent(
        &otherStore, [] { return std::shared_ptr<TranscriptionController>(); }, nullptr);
    EXPECT_FALSE(silent.hasEngineError());
    otherStore.append(task);
    silent.startMonitoring();
    silent.append(task, SourceAudio::autoDetect());
    ASSERT_TRUE(waitFor([&] { return otherStore.task(task.id)->state.is(State::Kind::error); }));
    EXPECT_EQ(otherStore.task(task.id)->state.message(),
              QStringLiteral("The transcription engine could not be started."));
}

TEST(TranscriptionQueueEndToEndTest, aFileIsTranscribedToDone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hello.wav"));
    ASSERT_TRUE(
        TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, QStringLiteral("Hello")}));
    TaskStore store;
    TranscriptionQueue model(
        &store, [] { return makeController(); },
        [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        });
    model.startMonitoring();
    const std::optional<TranscriptionTask> made = makeTaskRecord(QUrl::fromLocalFile(path));
    store.append(*made);
    EXPECT_EQ(made->fileType, TranscriptionTask::FileType::audio(QStringLiteral("wav")));
    EXPECT_GT(made->duration, 0.3);
    testing::internal::CaptureStdout();
    model.append(*made, SourceAudio::autoDetect());
    const bool done = waitFor([&] { return store.task(made->id)->state.is(State::Kind::done); });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    ASSERT_TRUE(store.transcription(made->id));
    EXPECT_EQ(store.transcription(made->id)->fileName, QStringLiteral("hello.wav"));
    EXPECT_TRUE(store.task(made->id)->finishedAt.isValid());
    EXPECT_EQ(store.task(made->id)->modelName, QStringLiteral("ggml-small-random.bin"))
        << "the task names the model that made its transcription";
}

TEST_F(TranscriptionQueueTest, aTaskQueuedAgainWhileItsRunWindsDownRunsAgainInTheNewLanguage)
{
    // The old run is told to stop while it converts (before any report) or
    // while it transcribes; either way it goes on reporting for a while.
    const SourceAudio french{6, QStringLiteral("fr"), QStringLiteral("French")};
    struct Moment {
        const char *name;
        bool afterProgress;
    };
    int expectedRuns = 0;
    for (const Moment moment : {Moment{"converting", false}, Moment{"transcribing", true}}) {
        SCOPED_TRACE(moment.name);
        const TranscriptionTask task = addTask();
        QList<State> seen;
        const QMetaObject::Connection watch =
            QObject::connect(&store, &TaskStore::taskChanged, &store, [&](int row, const QUuid &id) {
                if (id == task.id)
                    seen.append(store.tasks().at(row).state);
            });
        model->startMonitoring();
        model->append(task, german);
        ASSERT_TRUE(runs(++expectedRuns));
        if (moment.afterProgress) {
            script->steps.send(progress(0.4));
            ASSERT_TRUE(waitFor([&] { return stateOf(task) == State::progress(0.4); }));
        }
        model->cancel(task.id);
        model->append(*store.task(task.id), french);
        EXPECT_EQ(stateOf(task), State::queued());
        seen.clear();

        // The stale run's reports: none may reach the list.
        script->steps.send({[](TranscriptionTask &t, const DelegateLink &d) {
            t.state = State::progress(0.9);
            d.update(t);
            return false;
        }});
        script->steps.send(finishDone());
        ASSERT_TRUE(runs(++expectedRuns)) << "the task runs again once the stale run has ended";
        {
            std::lock_guard lock(script->mutex);
            EXPECT_EQ(script->languages.last(), french);
        }
        for (const State &state : seen)
            EXPECT_FALSE(state.is(State::Kind::done) || state == State::progress(0.9)) << "a stale report";

        script->steps.send(progress(0.5));
        script->steps.send(finishDone());
        ASSERT_TRUE(waitFor([&] { return stateOf(task).is(State::Kind::done); }));
        EXPECT_EQ(store.task(task.id)->sourceAudio, french);
        QObject::disconnect(watch);
    }
}

TEST_F(TranscriptionQueueTest, destroyingTheQueueStopsAndJoinsItsRun)
{
    const TranscriptionTask task = addTask();
    model->startMonitoring();
    model->append(task, german);
    ASSERT_TRUE(runs(1));
    // The scripted session ends only when asked to stop; the queue's
    // destructor must ask and wait for it.
    script->steps.send({[](TranscriptionTask &, const DelegateLink &d) {
        while (!d.isTaskCanceled({}))
            std::this_thread::yield();
        return true;
    }});
    model.reset();
    EXPECT_EQ(script->runs, 1);
}

namespace {

// A sentence said over and over for 100 s, in stereo at MP3's highest rate:
// as slow to convert as four minutes of mono at 32 kbit/s, so that the
// conversion is caught under way, with less for the engine to take in before
// its first progress. Encoded once and its packets copied, which costs far
// less than encoding the whole.
QString speechRecording(const QTemporaryDir &dir)
{
    const QString sentence = dir.filePath(QStringLiteral("sentence.wav"));
    const QString piece = dir.filePath(QStringLiteral("sentence.mp3"));
    const QString path = dir.filePath(QStringLiteral("speech.mp3"));
    if (!MediaFixtures::run(QStringLiteral("espeak-ng -w %1 Every_stage_of_a_run_can_be_stopped.").arg(sentence))
        || !MediaFixtures::run(
            QStringLiteral("ffmpeg -v error -i %1 -ar 48000 -ac 2 -b:a 320k -write_xing 0 %2").arg(sentence, piece))
        || !MediaFixtures::run(QStringLiteral("ffmpeg -v error -stream_loop 40 -i %1 -c copy %2").arg(piece, path)))
        return {};
    return path;
}

} // namespace

TEST(TranscriptionQueueQuitTest, destroyingTheQueueMidRunEndsItQuicklyAndLeavesNoFiles)
{
    QTemporaryDir media;
    const QString recording = speechRecording(media);
    ASSERT_FALSE(recording.isEmpty());
    const QString vadModel = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));

    using Reached = std::function<bool(const TranscriptionQueue &, const QUuid &)>;
    const Reached converting = [](const TranscriptionQueue &queue, const QUuid &id) {
        return queue.isRunning() && queue.store()->task(id)->state.is(State::Kind::queued);
    };
    // Detection runs first, before the engine reports any progress.
    const Reached started = [](const TranscriptionQueue &queue, const QUuid &id) {
        return queue.store()->task(id)->state == State::progress(0);
    };
    const Reached decoding = [](const TranscriptionQueue &queue, const QUuid &id) {
        const State state = queue.store()->task(id)->state;
        return state.is(State::Kind::progress) && state.fraction() > 0;
    };
    struct Moment {
        const char *name;
        bool detection;
        Reached reached;
    };
    const Moment moments[] = {
        {"conversion", false, converting},
        {"detection", true, started},
        {"decoding after detection", true, decoding},
        {"decoding", false, decoding},
    };
    for (const Moment &moment : moments) {
        SCOPED_TRACE(moment.name);
        if (moment.detection && vadModel.isEmpty()) {
            std::cout << "[ SKIPPED  ] " << moment.name << ": the voice-activity model is not in the test data\n";
            continue;
        }
        MediaFixtures::PrivateTemp temp;
        const std::optional<QString> vad = moment.detection ? std::optional(vadModel) : std::nullopt;
        TaskStore store;
        auto queue = std::make_unique<TranscriptionQueue>(
            &store,
            [vad] {
                return std::make_shared<TranscriptionController>(ModelResources{TestSupport::generatedModel(), vad});
            },
            [](const std::shared_ptr<TranscriptionController> &controller) {
                return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
            });
        const TranscriptionTask task = makeTaskRecord(QUrl::fromLocalFile(recording));
        store.append(task);
        queue->startMonitoring();
        testing::internal::CaptureStdout();
        queue->append(task, SourceAudio::autoDetect());
        const bool reached = waitFor([&] { return moment.reached(*queue, task.id); }, std::chrono::minutes(2));
        const auto stopping = std::chrono::steady_clock::now();
        queue.reset();
        const auto stopped = std::chrono::steady_clock::now() - stopping;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(reached);
        if (TestSupport::stoppingTimeIsMeaningful())
            EXPECT_LT(stopped, std::chrono::seconds(2) * TestSupport::sanitizerSlowdown())
                << "the run stopped within its bound";
        EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
    }
}
