/*
 * Runs a TaskStore and a TranscriptionLibrary together, as the application does, and checks what
 * reaches the file and what comes back. Changes to the store are picked up by the library and
 * written later; flush forces that, and a fresh LibraryDatabase on the same path then shows what
 * was really stored. Further tests put trouble in the way: damaged files, a second program holding
 * the lock, two programs starting at once and a full disk. The common rule is that a transcription
 * stays in memory until it is stored.
 */
#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/resource.h>

#include "library/LibraryDatabase.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using TestSupport::waitFor;
using namespace std::chrono_literals;

namespace {

// Every segment gets the same text, so the count sets the size of the data without changing which
// words a search finds. The result is shared and constant, the form in which the store takes it.
std::shared_ptr<const Transcription> transcriptionOf(const QString &text, int segments = 1)
{
    QList<Segment> list;
    for (int i = 0; i < segments; ++i)
        list.append(TestSupport::segment(i, i * 100, i * 100 + 90, text));
    return std::make_shared<const Transcription>(TestSupport::transcription(list));
}

// Another connection in the middle of a write, as another program would hold
// the file. It lives in this process because ThreadSanitizer loses track of
// our locks when Qt starts a child program (it shares the memory until exec).
class WriteLockHolder {
public:
    // Takes the lock with BEGIN and then inserts a row that is never committed. The insert needs
    // the tasks table, so a library must already have been created at this path.
    WriteLockHolder(const QString &path, const char *mode)
    {
        // The handle is local, but Qt keeps the connection under its name, so the transaction
        // stays open after the constructor returns and release() can find it again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // True only if opening, beginning and inserting all succeeded. Tests check it first, since
        // without the lock they would prove nothing.
        m_holding = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN %1").arg(QLatin1String(mode)))
                    && QSqlQuery(db).exec(QStringLiteral(
                        "INSERT INTO tasks(id, position, source_path, file_name, file_kind, file_extension, "
                        "file_size, duration, state, added_at) VALUES ('x', 99, 'x', 'x', 'audio', 'wav', 0, 0, "
                        "'notStarted', 0)"));
    }
    ~WriteLockHolder() { release(); }
    // A copy would share the connection name, and whichever object went first would end the
    // other's lock.
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool isHolding() const { return m_holding; }
    void release()
    {
        // Makes a second call do nothing, which is the usual case when a test releases the lock
        // and the destructor runs later.
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            // The block ends the handle's life before the connection is removed by name. The
            // rollback discards the inserted row, so it never counts among the tasks.
            QSqlDatabase db = QSqlDatabase::database(m_name);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    // Connection names are shared by the whole process, so each holder makes up its own.
    QString m_name = QUuid::createUuid().toString();
    bool m_holding = false;
};

// A store followed by a library over a file, as the application runs them.
struct Session {
    // Following the store starts the loading, and the constructor waits until the list is there so
    // that tests can use it at once. It uses EXPECT because the ASSERT macros return from the
    // function, which a constructor does not allow.
    explicit Session(const QString &path, bool keep = true) : library(path, keep)
    {
        library.follow(&store);
        EXPECT_TRUE(waitFor([this] { return library.isLoaded(); }, 10s));
    }

    // A task that ran and finished with this transcription.
    TranscriptionTask finish(const QString &name, std::shared_ptr<const Transcription> transcription)
    {
        // Goes through the states of a real run, queued, running, done, so the library sees the
        // same series of changes. The returned copy is the finished task, whose id the tests use.
        TranscriptionTask task = TestSupport::task(name, State::queued());
        store.append(task);
        store.setState(task.id, State::progress(0.5));
        task.state = State::done();
        store.finish(task, std::move(transcription));
        return task;
    }
    QStringList names() const
    {
        QStringList names;
        for (const TranscriptionTask &task : store.tasks())
            names.append(task.fileName());
        return names;
    }
    // The hits' names of a search, when its answer comes.
    QStringList search(const QString &typed)
    {
        // The spy records only what is emitted after it is made, so it comes before the search.
        QSignalSpy answered(&library, &TranscriptionLibrary::searchFinished);
        library.search(typed);
        // The placeholder name makes a missing answer fail the comparison visibly; an empty list
        // would pass where no hits are expected.
        if (!answered.wait(10000))
            return {QStringLiteral("(no answer)")};
        QStringList names;
        // The hits are the signal's second argument. Their names are looked up in the store, so
        // each hit must belong to a listed task.
        for (const LibraryHit &hit : answered.first().at(1).value<QList<LibraryHit>>())
            names.append(store.task(hit.task)->fileName());
        return names;
    }

    // Members are destroyed in reverse order, so the library goes first, while the store it
    // follows still exists.
    TaskStore store;
    TranscriptionLibrary library;
};

// Each test gets a path in a folder of its own, and the library itself has to create the
// subfolder.
class TranscriptionLibraryTest : public testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Parlune/library.sqlite")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(TranscriptionLibraryTest, WhatTheStoreHoldsComesBackAtTheNextStart)
{
    QByteArray json;
    QUuid finishedId;
    {
        Session first(path());
        first.store.append(TestSupport::task(QStringLiteral("never started.wav")));
        const TranscriptionTask done =
            first.finish(QStringLiteral("finished.wav"), transcriptionOf(QStringLiteral(" Hi")));
        finishedId = done.id;
        // Encoded before the flush, because the store gives up its copy once the transcription is
        // in the file.
        json = TranscriptionJson::encode(*first.store.transcription(done.id));
        TranscriptionTask waiting = TestSupport::task(QStringLiteral("waiting.wav"), State::queued());
        first.store.append(waiting);
        TranscriptionTask failed = TestSupport::task(QStringLiteral("failed.wav"));
        first.store.append(failed);
        first.store.setState(failed.id, State::error(QStringLiteral("Damaged or unreadable")));
        // Forces the pending writes out, so the two checks after it see the state once everything
        // has landed.
        first.library.flush();
        EXPECT_FALSE(first.store.isHeldInMemory(done.id)) << "stored: memory lets it go";
        EXPECT_FALSE(first.library.hasUnsavedChanges());
    }
    Session second(path());
    // The names return in the order they were appended, and the indexes below rely on it: 1 is the
    // finished task, 2 the waiting one, 3 the failed one.
    EXPECT_EQ(second.names(), (QStringList{QStringLiteral("never started.wav"), QStringLiteral("finished.wav"),
                                           QStringLiteral("waiting.wav"), QStringLiteral("failed.wav")}));
    EXPECT_TRUE(second.store.tasks()[1].state.is(State::Kind::done));
    EXPECT_TRUE(second.store.tasks()[2].interrupted);
    EXPECT_EQ(second.store.tasks()[3].state, State::error(QStringLiteral("Damaged or unreadable")));
    // Read back for whoever asked, who holds it while it is used.
    std::shared_ptr<const Transcription> read;
    // Connected before the request, so the announcement cannot be missed. The handler takes a
    // shared pointer, which keeps the transcription alive for as long as the test needs it.
    QObject::connect(&second.store, &TaskStore::transcriptionChanged, &second.store,
                     [&](const QUuid &id) { read = second.store.transcription(id); });
    // Returns without the transcription; it arrives later through the signal above, hence the
    // wait.
    second.library.requestTranscription(finishedId);
    ASSERT_TRUE(waitFor([&] { return read != nullptr; }));
    EXPECT_EQ(TranscriptionJson::encode(*read), json);
}

TEST_F(TranscriptionLibraryTest, ARemovalLandsOnlyOnceItsUndoIsOver)
{
    Session session(path());
    const TranscriptionTask task = session.finish(QStringLiteral("a.wav"), transcriptionOf(QStringLiteral(" a")));
    session.library.flush();
    // The removal is held back for a while so that Undo can reverse it; the file still lists the
    // task, which is why the next statement can read it from there.
    session.store.remove(task.id);
    // Taken back in time: the file never lost it.
    session.store.insert(0, *LibraryDatabase(path()).tasks().constBegin());
    // A flush carries out removals that are still pending. The task is in the list again, so there
    // must be none left to carry out.
    session.library.flush();
    EXPECT_EQ(LibraryDatabase(path()).tasks().size(), 1);

    session.store.remove(task.id);
    EXPECT_EQ(LibraryDatabase(path()).tasks().size(), 1) << "Undo can still take it back";
    // Here nothing was taken back, so the same call ends the time for Undo and deletes the task
    // from the file.
    session.library.flush();
    EXPECT_TRUE(LibraryDatabase(path()).tasks().isEmpty());
}

// "Clear Finished": a finished task cleared from the list stays in the file
// with its transcription, also after the removals' time is over, and the list
// of the next start leaves it out; a task not stored yet cannot be cleared;
// Delete All takes the cleared ones too.
TEST_F(TranscriptionLibraryTest, AClearedTaskLeavesTheListAndStaysInTheLibrary)
{
    QUuid cleared;
    {
        Session session(path());
        cleared = session.finish(QStringLiteral("Meeting.wav"), transcriptionOf(QStringLiteral(" budget"))).id;
        session.finish(QStringLiteral("Keynote.wav"), transcriptionOf(QStringLiteral(" launch")));
        session.store.append(TestSupport::task(QStringLiteral("Waiting.wav")));
        const TranscriptionTask fresh =
            session.finish(QStringLiteral("Fresh.wav"), transcriptionOf(QStringLiteral(" not stored yet")));
        EXPECT_FALSE(session.library.canClear(fresh.id)) << "its write has not landed";
        session.library.flush();
        ASSERT_TRUE(session.library.canClear(cleared));
        // The order matters: the library has to know that the task is being cleared before the
        // store drops it. A removal without this call is a deletion, as the test before shows.
        session.library.clearFromList({cleared});
        session.store.remove(cleared);
        session.library.flush();
        LibraryDatabase database(path());
        // Four tasks were added. The plain listing leaves out the cleared one and gives 3, while
        // the full listing still has all 4.
        EXPECT_EQ(database.tasks().size(), 3);
        EXPECT_EQ(database.tasks(LibraryDatabase::Listing::all).size(), 4);
        const std::optional<Transcription> kept = database.transcription(cleared);
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(kept->text().contains(QStringLiteral("budget")));
    }
    Session next(path());
    EXPECT_EQ(next.names(),
              (QStringList{QStringLiteral("Keynote.wav"), QStringLiteral("Waiting.wav"), QStringLiteral("Fresh.wav")}));
    // The cleared task is not in the store, so emptying the file has to reach beyond what the list
    // shows.
    next.library.deleteAll();
    next.library.flush();
    // Each try opens the file anew, so the condition turns true only once the deletion has been
    // committed.
    ASSERT_TRUE(waitFor([&] { return LibraryDatabase(path()).tasks(LibraryDatabase::Listing::all).isEmpty(); }, 10s))
        << "Delete All takes the cleared ones too";
}

TEST_F(TranscriptionLibraryTest, WithoutKeepingNothingIsWrittenAndSearchStillWorks)
{
    // The second argument turns keeping off, so the path is known but must not be touched.
    Session session(path(), false);
    session.finish(QStringLiteral("Meeting.wav"), transcriptionOf(QStringLiteral(" Das Budget für Müller")));
    session.store.append(TestSupport::task(QStringLiteral("Müller interview.wav")));
    session.library.flush();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath())) << "not even the folder";
    // With no file to ask, the answer comes from memory: the first task matches through its
    // transcription, the second through its name.
    EXPECT_EQ(session.search(QStringLiteral("muller")),
              (QStringList{QStringLiteral("Meeting.wav"), QStringLiteral("Müller interview.wav")}));

    // Turned on, it keeps what the list holds.
    session.library.setKeeping(true);
    session.library.flush();
    // Waits until the file has been loaded and nothing is left to save, as turning keeping on
    // involves both; only then are the tasks counted.
    ASSERT_TRUE(waitFor([&] { return !session.library.hasUnsavedChanges() && session.library.isLoaded(); }));
    session.library.flush();
    EXPECT_EQ(LibraryDatabase(path()).tasks().size(), 2);
}

TEST_F(TranscriptionLibraryTest, SearchFindsWhatIsStoredAndWhatIsNotYet)
{
    {
        Session earlier(path());
        // All 200 segments contain the words, yet the task is expected once in the results below.
        earlier.finish(QStringLiteral("stored.wav"), transcriptionOf(QStringLiteral(" quarterly budget"), 200));
        earlier.library.flush();
    }
    Session session(path());
    session.finish(QStringLiteral("new.wav"), transcriptionOf(QStringLiteral(" budget meeting")));
    session.store.append(TestSupport::task(QStringLiteral("budget.wav")));
    // The three hits come from different places: a transcription stored by the earlier session,
    // one that has just finished, and a file name. They have to be merged into a single list
    // without doubles.
    EXPECT_EQ(session.search(QStringLiteral("budg")),
              (QStringList{QStringLiteral("stored.wav"), QStringLiteral("new.wav"), QStringLiteral("budget.wav")}))
        << "in list order";
    // Both words are required, so new.wav, which has only "budget", drops out.
    EXPECT_EQ(session.search(QStringLiteral("quarterly budget")), (QStringList{QStringLiteral("stored.wav")}));
    EXPECT_TRUE(session.search(QStringLiteral("nothing like it")).isEmpty());
}

// The command-line tool adds to the file while the application runs: the
// application lists it without a restart, and nothing is lost either way.
TEST_F(TranscriptionLibraryTest, AnotherProgramWritingAtTheSameTimeLosesNothing)
{
    Session application(path());
    // A second library on the same file that follows no store, so tasks are handed to it directly
    // with add().
    TranscriptionLibrary tool(path(), true);
    ASSERT_TRUE(waitFor([&] { return tool.isLoaded(); }));
    // Taking turns makes the two writers meet at the file. Twenty tasks from each side make the 40
    // expected below.
    for (int i = 0; i < 20; ++i) {
        TranscriptionTask task = TestSupport::task(QStringLiteral("tool %1.wav").arg(i), State::done());
        task.finishedAt = QDateTime::currentDateTimeUtc();
        tool.add(task, transcriptionOf(QStringLiteral(" from the tool"), 50));
        application.finish(QStringLiteral("app %1.wav").arg(i), transcriptionOf(QStringLiteral(" from the app"), 50));
    }
    tool.flush();
    application.library.flush();
    EXPECT_FALSE(tool.hasUnsavedChanges());
    EXPECT_FALSE(application.library.hasUnsavedChanges());
    EXPECT_EQ(LibraryDatabase(path()).tasks().size(), 40);
    // Nobody tells the application to read again; it has to notice the other writer's changes
    // itself, so the check allows it time.
    EXPECT_TRUE(waitFor([&] { return application.store.count() == 40; }, 20s))
        << "the tool's tasks reach the running application: " << application.store.count();
}

namespace {

// One way of spoiling the file, with the outcome expected of it. The two flags are separate,
// because a file can be unusable without there being anything to put aside.
struct Damage {
    const char *name;
    // Damages the library at `path` (which holds one finished task).
    std::function<void(const QString &path)> apply;
    // Whether the damaged file is kept aside and a new one started.
    bool keptAside;
    // Whether the library takes writes afterwards.
    bool writable;
};

} // namespace

TEST_F(TranscriptionLibraryTest, ADamagedLibraryIsKeptAsideAndTheApplicationGoesOn)
{
    const Damage cases[] = {
        {"cut short",
         [](const QString &path) {
             QFile file(path);
             file.resize(file.size() / 2);
         },
         true, true},
        {"random bytes",
         [](const QString &path) {
             // Computed and not random, so a failure can be repeated. The first two bytes are 00
             // and ef, which is not how an SQLite file begins.
             QByteArray noise(40000, '\0');
             for (int i = 0; i < noise.size(); ++i)
                 noise[i] = char((i * 7919) ^ (i >> 3));
             TestSupport::writeFile(path, noise);
         },
         true, true},
        {"zero length", [](const QString &path) { TestSupport::writeFile(path, {}); }, false, true},
        {"a folder in its place",
         [](const QString &path) {
             // The inner folder keeps the directory from being empty, so a simple removal of it
             // would fail.
             QFile::remove(path);
             QDir().mkpath(path + QStringLiteral("/inside"));
         },
         false, false},
        {"its folder a file",
         [](const QString &path) {
             // With a plain file where the folder should be, the library's path cannot be created
             // at all.
             QDir(QFileInfo(path).absolutePath()).removeRecursively();
             TestSupport::writeFile(QFileInfo(path).absolutePath(), "not a folder");
         },
         false, false},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an undamaged library in a new folder, apart from the fixture's
        // own.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Parlune/library.sqlite"));
        {
            // The block closes this session before the damage is done, and the many segments give
            // the file a body to be cut.
            Session before(path);
            before.finish(QStringLiteral("before.wav"), transcriptionOf(QStringLiteral(" kept"), 300));
            before.library.flush();
        }
        // A write-ahead log left behind could be replayed on opening and bring back pages that the
        // damage is meant to destroy.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        c.apply(path);
        // Read before the next session opens the path, to compare with the file put aside. Where a
        // folder or nothing is in its place, it stays empty.
        const QByteArray damaged = QFileInfo(path).isFile() ? TestSupport::readFile(path) : QByteArray();

        Session after(path);
        // The user is told unless nothing was put aside and writing works. Of the five cases this
        // leaves only the empty file without a notice.
        EXPECT_EQ(after.library.notice().isEmpty(), !c.keptAside && c.writable) << qPrintable(after.library.notice());
        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("library.sqlite.damaged-*")}, QDir::Files);
        if (c.keptAside) {
            ASSERT_EQ(aside.size(), 1) << "kept aside, never overwritten";
            // The bytes must be the same, so that whatever can be recovered from the damaged file
            // is still there.
            EXPECT_EQ(TestSupport::readFile(QFileInfo(path).absolutePath() + u'/' + aside.first()), damaged);
            EXPECT_TRUE(after.library.notice().contains(aside.first())) << qPrintable(after.library.notice());
        } else {
            EXPECT_TRUE(aside.isEmpty());
        }
        // The application goes on: new work is listed, searched and (where it can be) kept.
        const TranscriptionTask task =
            after.finish(QStringLiteral("after.wav"), transcriptionOf(QStringLiteral(" new")));
        // Holds for the cases without a writable file too, where the answer has to come from
        // memory.
        EXPECT_EQ(after.search(QStringLiteral("new")), (QStringList{QStringLiteral("after.wav")}));
        after.library.flush();
        EXPECT_EQ(after.store.isHeldInMemory(task.id), !c.writable) << "kept in memory where it cannot be stored";
        if (c.writable) {
            LibraryDatabase check(path);
            EXPECT_EQ(check.integrityCheck(), QStringLiteral("ok"));
            // Only the new task is there: the library was started afresh, and the earlier one did
            // not come over.
            EXPECT_EQ(check.tasks().size(), 1);
        }
    }
}

// Another program holds the file: what is stored stays, the list shows, and a
// new transcription is stored once the file is free again.
TEST_F(TranscriptionLibraryTest, ALockedLibraryIsWrittenOnceItIsFree)
{
    {
        Session before(path());
        before.finish(QStringLiteral("before.wav"), transcriptionOf(QStringLiteral(" kept")));
        before.library.flush();
    }
    // In write-ahead mode an exclusive transaction keeps out other writers but not readers, which
    // is why the session below can still load the list.
    WriteLockHolder holder(path(), "EXCLUSIVE");
    ASSERT_TRUE(holder.isHolding());

    Session session(path());
    EXPECT_EQ(session.names(), (QStringList{QStringLiteral("before.wav")})) << "the list is read all the same";
    const TranscriptionTask task =
        session.finish(QStringLiteral("during.wav"), transcriptionOf(QStringLiteral(" new")));
    // The library tries for a while before it reports, so the limit is generous.
    ASSERT_TRUE(waitFor([&] { return !session.library.notice().isEmpty(); }, 20s)) << "the write waits, then says why";
    EXPECT_TRUE(session.library.notice().contains(QStringLiteral("another program")))
        << qPrintable(session.library.notice());
    EXPECT_TRUE(session.store.isHeldInMemory(task.id));

    holder.release();
    // No flush is called before this, so the library has to retry by itself once the lock is gone.
    ASSERT_TRUE(waitFor([&] { return !session.library.hasUnsavedChanges(); }, 30s)) << "tried again";
    EXPECT_TRUE(session.library.isStored(task.id));
    EXPECT_FALSE(session.store.isHeldInMemory(task.id));
    EXPECT_TRUE(session.library.notice().isEmpty());
    session.library.flush();
    // The two are before.wav and during.wav; the row inserted by the lock holder was rolled back.
    EXPECT_EQ(LibraryDatabase(path()).tasks().size(), 2);
}

// The program ends while a write waits for its retry: it is tried once more
// on the way out, with what the list holds then.
TEST_F(TranscriptionLibraryTest, AWriteThatFailedIsTriedOnceMoreAtTheEnd)
{
    {
        // This session only creates the library, because the lock holder needs its tables to
        // insert into.
        Session before(path());
        before.library.flush();
    }
    // Takes the write lock right at BEGIN, before the insert.
    WriteLockHolder holder(path(), "IMMEDIATE");
    ASSERT_TRUE(holder.isHolding());
    QUuid id;
    {
        Session session(path());
        id = session.finish(QStringLiteral("late.wav"), transcriptionOf(QStringLiteral(" late"))).id;
        // Waiting for the notice makes sure that the write has failed once and is now waiting for
        // its retry.
        ASSERT_TRUE(waitFor([&] { return !session.library.notice().isEmpty(); }, 20s));
        EXPECT_GT(session.library.failedCount(), 0) << "the quit question counts it";
        // The lock goes just before the session ends, so the attempt made while the library is
        // destroyed can succeed.
        holder.release();
    }
    LibraryDatabase check(path());
    EXPECT_TRUE(check.transcription(id).has_value()) << "stored on the way out";
}

// Two programs making the library at the same moment both use it.
TEST_F(TranscriptionLibraryTest, TwoProgramsOpeningANewLibraryAtOnceBothUseIt)
{
    // Two openings do not collide in the same way each time, so the race is run ten times, each
    // with a folder that does not exist yet.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir fresh;
        const QString file = fresh.filePath(QStringLiteral("Parlune/library.sqlite"));
        // Both threads use these, so they are atomic. The flag go holds the threads back until
        // both have been created, which brings their openings close together.
        std::atomic<int> writable{0};
        std::atomic<bool> go{false};
        const auto open = [&] {
            while (!go)
                std::this_thread::yield();
            // Each thread makes its own database object, since Qt allows an SQL connection to be
            // used only in the thread that created it.
            LibraryDatabase database(file);
            if (database.isWritable() && database.putTask(TestSupport::task(QStringLiteral("a.wav"))))
                ++writable;
            else
                ADD_FAILURE() << qPrintable(database.problemText()) << " " << int(database.problem()) << " "
                              << qPrintable(database.keptAsidePath());
        };
        std::thread first(open), second(open);
        go = true;
        // Both threads must have ended before the counter is read and the file is opened again.
        first.join();
        second.join();
        EXPECT_EQ(writable, 2);
        // The two tasks share a name but count separately, so neither write replaced the other.
        EXPECT_EQ(LibraryDatabase(file).tasks().size(), 2);
    }
}

// The disk fills while a transcription is stored: the write is undone whole,
// what was stored before stays, and it is stored once there is room.
TEST_F(TranscriptionLibraryTest, AFullDiskLosesNothingAndTheWriteComesLater)
{
    Session session(path());
    session.finish(QStringLiteral("before.wav"), transcriptionOf(QStringLiteral(" kept"), 100));
    session.library.flush();

    // As a full disk does: no file of the process grows past its size now.
    const qint64 room = QFileInfo(path()).size() + QFileInfo(path() + QStringLiteral("-wal")).size();
    // The old limit is kept, because it has to be put back for the retry at the end and for the
    // tests that run later in this process.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Going over the limit raises this signal, which ends the process by default. When it is
    // ignored, the write fails with an error instead, as it would on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. An ordinary process cannot raise its hard limit again, so
    // that one keeps its old value.
    const rlimit full{rlim_t(room + 4096), previous.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    // 3000 segments need far more than the 4096 bytes left above the current size, so the write
    // has to fail partway.
    const TranscriptionTask big = session.finish(
        QStringLiteral("big.wav"), transcriptionOf(QStringLiteral(" a long text that needs room on the disk"), 3000));
    session.library.flush();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler are restored before the first check, so a failing check cannot leave the
    // process restricted.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(session.library.isStored(big.id));
    EXPECT_FALSE(session.library.notice().isEmpty());
    EXPECT_TRUE(session.store.isHeldInMemory(big.id)) << "not lost: held until it is stored";
    {
        // Opened separately, to see what the failed write left in the file and not what the
        // session believes.
        LibraryDatabase check(path());
        EXPECT_EQ(check.integrityCheck(), QStringLiteral("ok"));
        EXPECT_EQ(check.tasks().size(), 1) << "what was stored before stays, and only that";
        EXPECT_FALSE(check.transcription(big.id).has_value()) << "the failed write left nothing half done";
    }
    // There is room again and no flush is called, so this waits for the library's own retry.
    ASSERT_TRUE(waitFor([&] { return !session.library.hasUnsavedChanges(); }, 30s)) << "stored once there is room";
    EXPECT_FALSE(session.store.isHeldInMemory(big.id));
    EXPECT_TRUE(session.library.notice().isEmpty());
}
