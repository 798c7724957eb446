#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "TaskListModel.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "model/TaskStore.h"

using namespace std::chrono_literals;
using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

namespace {

// A queue without an engine over a store; the test places tasks and their
// states itself, as the running session would.
std::unique_ptr<TranscriptionQueue> makeQueue(TaskStore &store)
{
    return std::make_unique<TranscriptionQueue>(
        &store, [] { return std::shared_ptr<TranscriptionController>(); }, [](const auto &) { return nullptr; });
}

TranscriptionTask makeTask(const QString &name, FileType type, State state = State::notStarted())
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
    task.fileType = std::move(type);
    task.fileSize = 18'432'000;
    task.duration = 1421;
    task.state = std::move(state);
    return task;
}

class TaskListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<TaskListModel>(&store);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setClock([this] { return start + elapsed; });
    }

    QVariant role(int row, TaskListModel::Role r) const { return model->index(row, 0).data(r); }
    QString status(int row = 0) const { return role(row, TaskListModel::StatusTextRole).toString(); }

    // The session's update of the task's progress, `at` seconds into the test.
    void progressAt(TranscriptionTask &task, double x, std::chrono::milliseconds at)
    {
        elapsed = at;
        task.state = State::progress(x);
        queue->update(task, queue->currentRun(task.id));
    }

    TaskStore store;
    std::unique_ptr<TranscriptionQueue> queue = makeQueue(store);
    std::unique_ptr<TaskListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    ProgressEstimate::Clock::time_point start = ProgressEstimate::Clock::now();
    std::chrono::milliseconds elapsed{0};
};

TEST_F(TaskListModelTest, ActionControlFollowsStateAndFileType)
{
    struct Case {
        State state;
        FileType type;
        const char *control;
    };
    const Case cases[] = {
        {State::notStarted(), FileType::audio(QStringLiteral("mp3")), "transcribe"},
        {State::notStarted(), FileType::movie(QStringLiteral("mov")), "transcribe"},
        {State::canceled(), FileType::audio(QStringLiteral("wav")), "transcribe"},
        {State::notStarted(), FileType::unsupported(QStringLiteral("pdf")), "none"},
        {State::canceled(), FileType::unsupported(QStringLiteral("flac")), "none"},
        {State::queued(), FileType::audio(QStringLiteral("mp3")), "cancel"},
        {State::loading(), FileType::movie(QStringLiteral("mp4")), "cancel"},
        {State::progress(0.3), FileType::audio(QStringLiteral("mp3")), "cancel"},
        {State::done(), FileType::audio(QStringLiteral("mp3")), "none"},
        {State::error(QStringLiteral("Transcription failed.")), FileType::audio(QStringLiteral("mp3")), "error"},
    };
    for (const Case &c : cases)
        store.append(makeTask(QStringLiteral("file"), c.type, c.state));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(role(row, TaskListModel::ActionControlRole).toString(), QLatin1String(cases[row].control))
            << "row " << row;
        EXPECT_EQ(role(row, TaskListModel::CanOpenRole).toBool(), cases[row].state.is(State::Kind::done));
    }
}

// An unsupported row says why it cannot be transcribed.
TEST_F(TaskListModelTest, AnUnsupportedRowSaysWhy)
{
    store.append(makeTask(QStringLiteral("slides.pdf"), FileType::unsupported(QStringLiteral("pdf"))));
    store.append(makeTask(QStringLiteral("broken.mp3"), FileType::unsupported(QStringLiteral("mp3"))));
    store.append(makeTask(QStringLiteral("fine.mp3"), FileType::audio(QStringLiteral("mp3"))));
    EXPECT_EQ(role(0, TaskListModel::NoteRole).toString(), QStringLiteral("Not a supported audio or video type"));
    EXPECT_EQ(role(1, TaskListModel::NoteRole).toString(), QStringLiteral("Damaged or unreadable"));
    EXPECT_EQ(role(2, TaskListModel::NoteRole).toString(), QString());
}

// A task the last run of the program left waiting or running says so until it is queued again.
TEST_F(TaskListModelTest, AnInterruptedRowSaysSoUntilItIsQueuedAgain)
{
    TranscriptionTask task = makeTask(QStringLiteral("a.mp3"), FileType::audio(QStringLiteral("mp3")));
    task.interrupted = true;
    store.append(task);
    EXPECT_EQ(role(0, TaskListModel::NoteRole).toString(), QStringLiteral("Interrupted"));
    EXPECT_EQ(role(0, TaskListModel::ActionControlRole).toString(), QStringLiteral("transcribe"));
    queue->append(task, SourceAudio::autoDetect());
    EXPECT_FALSE(store.task(task.id)->interrupted);
    EXPECT_EQ(role(0, TaskListModel::NoteRole).toString(), QString());
}

TEST_F(TaskListModelTest, StatusTextByState)
{
    store.append(makeTask(QStringLiteral("a.mp3"), FileType::audio(QStringLiteral("mp3")), State::queued()));
    store.append(makeTask(QStringLiteral("b.mp3"), FileType::audio(QStringLiteral("mp3")), State::loading()));
    store.append(makeTask(QStringLiteral("c.mp3"), FileType::audio(QStringLiteral("mp3")), State::progress(0.424)));
    store.append(makeTask(QStringLiteral("d.mp3"), FileType::audio(QStringLiteral("mp3")), State::notStarted()));
    store.append(makeTask(QStringLiteral("e.mp3"), FileType::audio(QStringLiteral("mp3")), State::done()));
    store.append(makeTask(QStringLiteral("f.mp3"), FileType::audio(QStringLiteral("mp3")), State::canceled()));
    EXPECT_EQ(status(0), QStringLiteral("Waiting…"));
    EXPECT_EQ(status(1), QStringLiteral("Preparing…"));
    EXPECT_EQ(status(2), QStringLiteral("42%"));
    EXPECT_EQ(status(3), QString());
    EXPECT_EQ(status(4), QString());
    EXPECT_EQ(status(5), QString());
}

TEST_F(TaskListModelTest, CountdownAfterTwoPointsAndTwoSecondsAndNotAtTheEnd)
{
    TranscriptionTask task = makeTask(QStringLiteral("a.mp3"), FileType::audio(QStringLiteral("mp3")), State::queued());
    store.append(task);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    progressAt(task, 0.01, 0ms);
    EXPECT_EQ(status(), QStringLiteral("1%"));
    progressAt(task, 0.02, 1500ms);
    EXPECT_EQ(status(), QStringLiteral("2%")); // 2 s not yet passed
    progressAt(task, 0.025, 4000ms);
    EXPECT_EQ(status(), QStringLiteral("3%")); // less than 2 points
    EXPECT_FALSE(model->hasCountdown());

    // 4 points in 4 s: 1 point a second, 95 seconds left.
    progressAt(task, 0.05, 4000ms);
    EXPECT_EQ(status(), QStringLiteral("5% · 1:35 left"));
    EXPECT_TRUE(model->hasCountdown());

    // The countdown runs between updates; every tick redraws the row.
    elapsed = 5000ms;
    changed.clear();
    model->tick();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{TaskListModel::StatusTextRole});
    EXPECT_EQ(status(), QStringLiteral("5% · 1:34 left"));
    elapsed = 200s;
    EXPECT_EQ(status(), QStringLiteral("5% · 0:00 left")); // never below zero

    // The pace since the last value (45 points in 96 s); the count at zero rises to it.
    progressAt(task, 0.5, 100s);
    EXPECT_EQ(status(), QStringLiteral("50% · 1:47 left"));

    // More than an hour shows hours: a point in 900 s leaves 449,100 s.
    progressAt(task, 0.501, 1000s);
    EXPECT_EQ(status(), QStringLiteral("50% · 124:45:00 left"));

    progressAt(task, 1.0, 1010s);
    EXPECT_EQ(status(), QStringLiteral("100%"));
    EXPECT_FALSE(model->hasCountdown());
}

TEST_F(TaskListModelTest, EstimateRestartsWhenProgressFallsOrTheTaskLeavesProgress)
{
    TranscriptionTask task = makeTask(QStringLiteral("a.mp3"), FileType::audio(QStringLiteral("mp3")), State::queued());
    store.append(task);

    progressAt(task, 0.5, 0ms);
    progressAt(task, 0.8, 10s);
    EXPECT_EQ(status(), QStringLiteral("80% · 0:07 left"));

    // A new run starts lower: the estimate starts again from there.
    progressAt(task, 0.1, 11s);
    EXPECT_EQ(status(), QStringLiteral("10%"));
    progressAt(task, 0.2, 14s);
    EXPECT_EQ(status(), QStringLiteral("20% · 0:24 left"));

    // Cancelled at 0.3, queued again, and the new run starts above 0.3: only
    // a dropped anchor measures the new run on its own.
    progressAt(task, 0.3, 15s);
    elapsed = 16s;
    queue->cancel(task.id);
    EXPECT_EQ(status(), QString());
    EXPECT_FALSE(model->hasCountdown());
    elapsed = 17s;
    queue->append(*store.task(task.id), SourceAudio::autoDetect());
    EXPECT_EQ(status(), QStringLiteral("Waiting…"));
    progressAt(task, 0.4, 20s);
    EXPECT_EQ(status(), QStringLiteral("40%"));
    progressAt(task, 0.45, 23s);
    EXPECT_EQ(status(), QStringLiteral("45% · 0:33 left"));
}

TEST_F(TaskListModelTest, ProgressBarValue)
{
    struct Case {
        State state;
        bool visible;
        double value;
        bool indeterminate;
    };
    const Case cases[] = {
        {State::queued(), false, 0, false},     {State::loading(), true, 0, true},
        {State::progress(0), true, 0, true},    {State::progress(0.3), true, 0.3, false},
        {State::progress(-0.5), true, 0, true}, {State::progress(1.7), true, 1, false},
        {State::done(), false, 0, false},       {State::error(QStringLiteral("x")), false, 0, false},
    };
    for (const Case &c : cases)
        store.append(makeTask(QStringLiteral("a.wav"), FileType::audio(QStringLiteral("wav")), c.state));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(role(row, TaskListModel::BarVisibleRole).toBool(), cases[row].visible) << "row " << row;
        EXPECT_DOUBLE_EQ(role(row, TaskListModel::BarValueRole).toDouble(), cases[row].value) << "row " << row;
        EXPECT_EQ(role(row, TaskListModel::BarIndeterminateRole).toBool(), cases[row].indeterminate) << "row " << row;
    }
}

TEST_F(TaskListModelTest, OnlyTheLastRowGoesWithoutSeparator)
{
    const TranscriptionTask a = makeTask(QStringLiteral("a.mp3"), FileType::audio(QStringLiteral("mp3")));
    const TranscriptionTask b = makeTask(QStringLiteral("b.mp3"), FileType::audio(QStringLiteral("mp3")));
    store.append(a);
    EXPECT_TRUE(role(0, TaskListModel::IsLastRole).toBool());

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    store.append(b);
    EXPECT_FALSE(role(0, TaskListModel::IsLastRole).toBool());
    EXPECT_TRUE(role(1, TaskListModel::IsLastRole).toBool());
    // The former last row is told, so that its separator appears.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(TaskListModel::IsLastRole));

    changed.clear();
    store.remove(b.id);
    EXPECT_TRUE(role(0, TaskListModel::IsLastRole).toBool());
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);

    // Removing the first of two leaves the last one as it was.
    store.append(b);
    changed.clear();
    store.remove(a.id);
    EXPECT_TRUE(role(0, TaskListModel::IsLastRole).toBool());
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(TaskListModelTest, RowTextsAndQueueRolesPassThrough)
{
    TranscriptionTask task = makeTask(QStringLiteral("Lecture.final.MOV"), FileType::movie(QStringLiteral("MOV")));
    task.fileSize = 999;
    store.append(task);
    store.append(makeTask(QStringLiteral("b.mp3"), FileType::audio(QStringLiteral("mp3"))));
    EXPECT_EQ(role(0, TaskListModel::BaseNameRole).toString(), QStringLiteral("Lecture.final"));
    EXPECT_EQ(role(0, TaskListModel::SizeTextRole).toString(), QStringLiteral("999 bytes"));
    EXPECT_EQ(role(1, TaskListModel::SizeTextRole).toString(), QStringLiteral("18.4 MB"));
    EXPECT_EQ(TaskListModel::sizeText(152'000'000), QStringLiteral("152 MB"));
    EXPECT_EQ(TaskListModel::sizeText(1'000'000'000), QStringLiteral("1 GB"));
    EXPECT_EQ(role(0, TaskListModel::DurationTextRole).toString(), QStringLiteral("23:41"));
    EXPECT_EQ(role(0, TaskListModel::FileNameRole).toString(), QStringLiteral("Lecture.final.MOV"));
    const QHash<int, QByteArray> names = model->roleNames();
    EXPECT_EQ(names.value(TaskListModel::StateRole), QByteArray("state"));
    EXPECT_EQ(names.value(TaskListModel::StatusTextRole), QByteArray("statusText"));
}

} // namespace
