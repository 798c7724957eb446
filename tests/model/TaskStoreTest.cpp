/*
 * Checks the store that keeps the task rows together with their transcriptions. Tasks are found by
 * id while their row numbers shift as others come and go, and signals tell listeners what changed.
 * A transcription is either held by the store itself or merely remembered for as long as somebody
 * else uses it. Finishing a task or changing its text makes the store hold the transcription, and
 * a release, given once it is stored, ends that.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "model/TaskStore.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;

namespace {

using TestSupport::task;

std::shared_ptr<const Transcription> transcriptionOf(const QString &text)
{
    return std::make_shared<const Transcription>(TestSupport::transcription({TestSupport::segment(0, 0, 100, text)}));
}

} // namespace

TEST(TaskStore, RowsComeAndGoInOrderWithTheirCounts)
{
    TaskStore store;
    QSignalSpy inserted(&store, &TaskStore::tasksInserted);
    // Two tasks are kept in variables because later checks look them up by id; their rows move
    // when another task is put in front.
    const TranscriptionTask a = task(QStringLiteral("a.wav")), b = task(QStringLiteral("b.wav"));
    store.append(a);
    store.append(QList<TranscriptionTask>{b, task(QStringLiteral("c.wav"), State::queued())});
    EXPECT_EQ(store.count(), 3);
    // Only the queued task counts as active here; the other two join the count when they are set
    // to a running state.
    EXPECT_EQ(store.activeCount(), 1);
    EXPECT_EQ(store.indexOf(b.id), 1);
    EXPECT_TRUE(store.task(a.id)->addedAt.isValid()) << "a new task is stamped with the time it came";
    // A list is announced with one signal, so three tasks appended in two calls give two signals,
    // the second starting at row 1.
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1], (QList<QVariant>{1, 2}));

    const TranscriptionTask early = task(QStringLiteral("restored.wav"));
    store.insert(0, QList<TranscriptionTask>{early});
    EXPECT_EQ(store.indexOf(early.id), 0);
    EXPECT_EQ(store.indexOf(a.id), 1);

    EXPECT_TRUE(store.setState(a.id, State::progress(0.5)));
    EXPECT_EQ(store.activeCount(), 2);
    // Removing a running task must also lower the active count, here from 2 to 1. The second
    // removal finds no such id and reports false.
    EXPECT_TRUE(store.remove(a.id));
    EXPECT_FALSE(store.remove(a.id));
    EXPECT_EQ(store.activeCount(), 1);
    EXPECT_EQ(store.count(), 3);
}

TEST(TaskStore, AFinishedTaskSeesItsTranscriptionAtOnce)
{
    TaskStore store;
    TranscriptionTask t = task(QStringLiteral("a.wav"), State::progress(0.9));
    store.append(t);
    // Whoever reacts to the task becoming done finds its transcription.
    std::shared_ptr<const Transcription> seen;
    // The lambda runs inside finish(), before it returns. If the store announced the change before
    // putting the transcription in place, seen would stay null.
    QObject::connect(&store, &TaskStore::taskChanged, [&](int, const QUuid &id) { seen = store.transcription(id); });
    const auto transcription = transcriptionOf(QStringLiteral(" Hello"));
    t.state = State::done();
    ASSERT_TRUE(store.finish(t, transcription));
    EXPECT_EQ(seen, transcription);
    EXPECT_EQ(store.doneCount(), 1);
    EXPECT_TRUE(store.isHeldInMemory(t.id));
}

TEST(TaskStore, AStoredTranscriptionStaysOnlyWhileItIsUsed)
{
    TaskStore store;
    TranscriptionTask t = task(QStringLiteral("a.wav"), State::done());
    std::shared_ptr<const Transcription> transcription = transcriptionOf(QStringLiteral(" Hello"));
    store.append(t, transcription);
    ASSERT_TRUE(store.isHeldInMemory(t.id));

    // A release for an older copy than the one held changes nothing.
    store.releaseTranscription(t.id, transcriptionOf(QStringLiteral(" older")));
    EXPECT_TRUE(store.isHeldInMemory(t.id));

    // After this release the local variable is the last owner, so the next lookup succeeds only
    // until the reset below.
    store.releaseTranscription(t.id, transcription);
    EXPECT_FALSE(store.isHeldInMemory(t.id));
    EXPECT_EQ(store.transcription(t.id), transcription) << "still in use: still there";
    transcription.reset();
    EXPECT_EQ(store.transcription(t.id), nullptr) << "no longer used: the library reads it again";

    // What is read back is only cached, and never replaces a newer held one.
    auto readBack = transcriptionOf(QStringLiteral(" Hello"));
    store.cacheTranscription(t.id, readBack);
    EXPECT_EQ(store.transcription(t.id), readBack);
    EXPECT_FALSE(store.isHeldInMemory(t.id));
    auto changed = transcriptionOf(QStringLiteral(" Hello there"));
    // A changed text is held again. The late result of an earlier read, cached after it, must not
    // hide the change.
    store.setTranscription(t.id, changed);
    store.cacheTranscription(t.id, readBack);
    EXPECT_EQ(store.transcription(t.id), changed);

    EXPECT_TRUE(store.remove(t.id));
    // The local variable still keeps the changed transcription alive, so null here shows that
    // removal forgets the entry itself.
    EXPECT_EQ(store.transcription(t.id), nullptr);
}

TEST(TaskStore, ARenamedSpeakerIsANewTranscriptionHeldUntilStored)
{
    TaskStore store;
    const TranscriptionTask t = task(QStringLiteral("a.wav"), State::done());
    Transcription spoken = TestSupport::transcription({TestSupport::segment(0, 0, 100, QStringLiteral(" Hello")),
                                                       TestSupport::segment(1, 100, 200, QStringLiteral(" Hi"))});
    spoken.segments[0].speaker = QStringLiteral("Speaker 1");
    spoken.segments[1].speaker = QStringLiteral("Speaker 2");
    const auto before = std::make_shared<const Transcription>(spoken);
    store.append(t, before);
    store.releaseTranscription(t.id, before); // stored: held only while used
    // The spy starts after the append and the release, so it counts only what the renames below
    // emit.
    QSignalSpy changed(&store, &TaskStore::transcriptionChanged);

    EXPECT_FALSE(store.renameSpeaker(t.id, QStringLiteral("Nobody"), QStringLiteral("X")));
    EXPECT_FALSE(store.renameSpeaker(QUuid::createUuid(), QStringLiteral("Speaker 1"), QStringLiteral("X")));
    EXPECT_TRUE(changed.isEmpty()) << "nothing changed, nothing to store";

    // The transcription is no longer held at this point, but the local pointer keeps it alive for
    // the store to find. The rename builds a new object and leaves the shared one alone.
    ASSERT_TRUE(store.renameSpeaker(t.id, QStringLiteral("Speaker 2"), QStringLiteral("Frau Schäfer")));
    ASSERT_EQ(changed.size(), 1);
    const auto after = store.transcription(t.id);
    EXPECT_EQ(after->segments[0].speaker, QStringLiteral("Speaker 1"));
    EXPECT_EQ(after->segments[1].speaker, QStringLiteral("Frau Schäfer"));
    EXPECT_EQ(before->segments[1].speaker, QStringLiteral("Speaker 2")) << "a screen's copy stays as it was";
    EXPECT_TRUE(store.isHeldInMemory(t.id)) << "held until the library has stored it";
}
