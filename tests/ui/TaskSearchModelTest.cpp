/*
 * Checks that TaskSearchModel narrows the task list to the tasks whose name or transcript matches
 * a query, and adds a snippet of the matching text. A store feeds both the task list and a
 * library; the search model takes its rows from the list and its hits from the library. Answers
 * arrive later than the query, so the tests wait for the model to be current before they read
 * rows. Each test runs twice, with the library on disk and in memory.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TaskListModel.h"
#include "TaskSearchModel.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using TestSupport::waitFor;

namespace {

// The main list over a store, searched through a library (kept on disk or not).
class TaskSearchModelTest : public testing::TestWithParam<bool> {
protected:
    // The initialiser calls dir.filePath, so dir has to be declared before library. The body uses
    // EXPECT because ASSERT returns from the function, which a constructor does not allow.
    TaskSearchModelTest() : library(GetParam() ? dir.filePath(QStringLiteral("library.sqlite")) : QString(), GetParam())
    {
        library.follow(&store);
        EXPECT_TRUE(waitFor([this] { return library.isLoaded(); }));
    }

    void addFinished(const QString &name, const QString &text)
    {
        store.append(
            TestSupport::task(name, State::done()),
            std::make_shared<const Transcription>(TestSupport::transcription(
                {TestSupport::segment(0, 0, 100, QStringLiteral(" Hello")), TestSupport::segment(1, 100, 200, text)})));
    }
    // Types the query and waits for the list to show its answer.
    bool search(const QString &query)
    {
        shown.setQuery(query);
        // False means that the answer did not come in time, so callers assert the result before
        // they read any row.
        return waitFor([this] { return shown.isCurrent(); });
    }
    QStringList names() const
    {
        QStringList names;
        for (int row = 0; row < shown.rowCount(); ++row)
            names.append(shown.index(row, 0).data(TaskListModel::FileNameRole).toString());
        return names;
    }
    QString snippet(int row) const { return shown.index(row, 0).data(TaskSearchModel::SnippetRole).toString(); }

    QTemporaryDir dir;
    TaskStore store;
    TranscriptionLibrary library;
    TaskListModel tasks{&store};
    TaskSearchModel shown{&tasks, &library};
    QAbstractItemModelTester tester{&shown, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_P(TaskSearchModelTest, ShowsTheHitsWithTheirSnippetsAndEverythingWithoutAQuery)
{
    addFinished(QStringLiteral("budget meeting.m4a"), QStringLiteral(" nothing about it"));
    addFinished(QStringLiteral("keynote.mp4"), QStringLiteral(" The <budget> for next year"));
    store.append(TestSupport::task(QStringLiteral("notes.wav")));
    library.flush();

    ASSERT_TRUE(search(QStringLiteral("budg")));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("budget meeting.m4a"), QStringLiteral("keynote.mp4")}));
    EXPECT_EQ(snippet(0), QString()) << "only the name matched";
    // The transcript is escaped before the match is set in bold, so its own angle brackets show as
    // text. The query budg marks the whole word budget.
    EXPECT_EQ(snippet(1), QStringLiteral("The &lt;<b>budget</b>&gt; for next year"));
    // Last means last among the hits: keynote.mp4 is second of three tasks in the store.
    EXPECT_TRUE(shown.index(1, 0).data(TaskListModel::IsLastRole).toBool());
    EXPECT_FALSE(shown.index(0, 0).data(TaskListModel::IsLastRole).toBool());

    ASSERT_TRUE(search(QStringLiteral("nothing at all")));
    EXPECT_EQ(shown.rowCount(), 0);

    // A task that finishes meanwhile with the word is found without typing again.
    ASSERT_TRUE(search(QStringLiteral("budget")));
    // The name lacks the word, so only the transcript handed over by finish can make this the
    // third hit.
    const TranscriptionTask late = TestSupport::task(QStringLiteral("late.wav"), State::progress(0.5));
    store.append(late);
    TranscriptionTask done = late;
    done.state = State::done();
    store.finish(done, std::make_shared<const Transcription>(
                           TestSupport::transcription({TestSupport::segment(0, 0, 100, QStringLiteral(" a budget"))})));
    EXPECT_TRUE(waitFor([this] { return shown.rowCount() == 3; })) << qPrintable(names().join(u','));

    shown.setQuery(QString());
    // An empty query needs no wait: the three first tasks and the late one are back at once,
    // without snippets.
    EXPECT_EQ(shown.rowCount(), 4);
    EXPECT_EQ(snippet(1), QString());
}

// The suffixes become part of the test names, so they have to differ and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(KeptOrNot, TaskSearchModelTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "kept" : "inMemory"; });
