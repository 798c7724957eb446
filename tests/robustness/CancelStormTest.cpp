#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <random>

#include "engine/LocalTranscriptionSession.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "media/MediaFixtures.h"
#include "media/TaskRecord.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using TestSupport::waitFor;

namespace {

constexpr int kOperations = 200;

std::uint32_t stormSeed()
{
    // Another seed replays a different storm: PARLUNE_STORM_SEED=N.
    bool ok = false;
    const uint seed = qEnvironmentVariable("PARLUNE_STORM_SEED").toUInt(&ok);
    return ok ? seed : 20240611u;
}

// Queue, cancel, re-queue and delete at random moments while the real session
// transcribes short files, all from timers on the main thread as the screens
// would do it.
class CancelStorm {
public:
    CancelStorm(TaskStore &store, TranscriptionQueue &model, QStringList files, std::uint32_t seed)
        : m_store(store),
          m_model(model),
          m_files(std::move(files)),
          m_random(seed)
    {
        QObject::connect(&store, &TaskStore::doneCountChanged, &model,
                         [this] { m_reportedDone = m_store.doneCount(); });
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &model, [this] { step(); });
    }

    void start()
    {
        for (int i = 0; i < 6; ++i)
            add();
        m_timer.start(0);
    }

    int operations() const { return m_operations; }
    int countedDone() const
    {
        return int(std::count_if(m_store.tasks().begin(), m_store.tasks().end(),
                                 [](const TranscriptionTask &t) { return t.state.is(State::Kind::done); }));
    }
    // The last value doneCountChanged announced.
    int reportedDone() const { return m_reportedDone; }
    // Whether every announcement matched the list when the next operation came.
    bool doneCountAlwaysMatched() const { return m_doneCountMatched; }

private:
    int pick(int size) { return std::uniform_int_distribution<int>(0, size - 1)(m_random); }

    std::optional<TranscriptionTask> pickTask(const std::function<bool(const TranscriptionTask &)> &filter)
    {
        QList<TranscriptionTask> candidates;
        for (const TranscriptionTask &task : m_store.tasks()) {
            if (filter(task))
                candidates.append(task);
        }
        if (candidates.isEmpty())
            return std::nullopt;
        return candidates.at(pick(int(candidates.size())));
    }

    void add()
    {
        TranscriptionTask task = makeTaskRecord(QUrl::fromLocalFile(m_files.at(pick(int(m_files.size())))));
        m_store.append(task);
    }

    SourceAudio language()
    {
        return pick(2) == 0 ? SourceAudio::autoDetect() : SourceAudio::languages().at(1 + pick(99));
    }

    void step()
    {
        if (m_reportedDone != countedDone())
            m_doneCountMatched = false;
        const auto any = [](const TranscriptionTask &) { return true; };
        switch (pick(6)) {
        case 0:
        case 1:
            if (auto task = pickTask([](const TranscriptionTask &t) { return t.isStartable(); }))
                m_model.transcribe(QList<QUuid>{task->id}, language());
            break;
        case 2:
            if (auto task = pickTask([](const TranscriptionTask &t) { return t.isActive(); }))
                m_model.cancel(task->id);
            break;
        case 3:
            // Cancelled and queued again at once, while its run may still wind down.
            if (auto task = pickTask(any)) {
                m_model.cancel(task->id);
                m_model.transcribe(QList<QUuid>{task->id}, language());
            }
            break;
        case 4:
            if (auto task = pickTask(any))
                m_store.remove(task->id);
            if (m_store.count() < 4)
                add();
            break;
        case 5:
            if (m_store.count() < 12)
                add();
            break;
        }
        if (++m_operations < kOperations)
            m_timer.start(std::uniform_int_distribution<int>(0, 40)(m_random));
    }

    TaskStore &m_store;
    TranscriptionQueue &m_model;
    QStringList m_files;
    std::mt19937 m_random;
    QTimer m_timer;
    int m_operations = 0;
    int m_reportedDone = 0;
    bool m_doneCountMatched = true;
};

bool isFinal(const TranscriptionTask &task)
{
    return !task.isActive();
}

} // namespace

TEST(CancelStormTest, randomQueueCancelAndDeleteLeaveAConsistentList)
{
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    const QString tone = media.filePath(QStringLiteral("tone.wav"));
    const QString speech = media.filePath(QStringLiteral("speech.wav"));
    const QString mp3 = media.filePath(QStringLiteral("tone.mp3"));
    const QString ogg = media.filePath(QStringLiteral("tone.ogg"));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("sox -n -r 22050 -c 2 %1 synth 1.5 sine 440").arg(tone)));
    ASSERT_TRUE(
        TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("Storm.")}));
    ASSERT_TRUE(MediaFixtures::run(QStringLiteral("ffmpeg -nostdin -v error -y -i %1 %2").arg(tone, mp3)));
    ASSERT_TRUE(
        MediaFixtures::run(QStringLiteral("ffmpeg -nostdin -v error -y -i %1 -c:a libvorbis %2").arg(tone, ogg)));

    MediaFixtures::PrivateTemp temp;
    {
        TaskStore store;
        TranscriptionQueue model(
            &store,
            [] {
                return std::make_shared<TranscriptionController>(
                    ModelResources{TestSupport::generatedModel(), std::nullopt});
            },
            [](const std::shared_ptr<TranscriptionController> &controller) {
                return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
            });
        ASSERT_FALSE(model.hasEngineError()) << qPrintable(model.engineErrorText());

        const std::uint32_t seed = stormSeed();
        SCOPED_TRACE(testing::Message() << "PARLUNE_STORM_SEED=" << seed);
        CancelStorm storm(store, model, {tone, speech, mp3, ogg}, seed);
        model.startMonitoring();
        storm.start();
        ASSERT_TRUE(waitFor([&] { return storm.operations() == kOperations; }, std::chrono::seconds(120)));

        const auto settled = [&] {
            return !model.isRunning() && std::all_of(store.tasks().begin(), store.tasks().end(), isFinal);
        };
        ASSERT_TRUE(waitFor(settled, std::chrono::seconds(180))) << "a task stayed queued or running";
        for (const TranscriptionTask &task : store.tasks()) {
            SCOPED_TRACE(qPrintable(task.fileName()));
            EXPECT_FALSE(task.state.is(State::Kind::error)) << qPrintable(task.state.message());
            if (task.state.is(State::Kind::done) && store.transcription(task.id))
                EXPECT_EQ(store.transcription(task.id)->fileName, task.fileName());
            else if (task.state.is(State::Kind::done))
                ADD_FAILURE() << "a finished task without its transcription";
            else
                EXPECT_TRUE(task.isStartable());
        }
        EXPECT_TRUE(storm.doneCountAlwaysMatched());
        EXPECT_EQ(store.doneCount(), storm.countedDone());
        EXPECT_EQ(storm.reportedDone(), storm.countedDone());

        // After the storm the queue still works: everything left runs to the end.
        QList<QUuid> startable;
        for (const TranscriptionTask &task : store.tasks()) {
            if (task.isStartable())
                startable.append(task.id);
        }
        model.transcribe(startable, SourceAudio::autoDetect());
        ASSERT_TRUE(waitFor(settled, std::chrono::seconds(180)));
        EXPECT_EQ(store.doneCount(), store.count());
        EXPECT_EQ(storm.reportedDone(), store.count());
    }
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(u' '));
}
