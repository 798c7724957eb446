/*
 * Exercises LibraryDatabase against a real SQLite file in a temporary folder. Tasks and
 * transcriptions filled with awkward values are written through one connection and compared whole
 * after being read through another, so that the file is what is tested and not an object's memory.
 * Where the class cannot show a detail, such as leftover rows, a file of an older layout or a
 * raised version number, a plain QSqlDatabase connection opens the same path. Those raw
 * connections have to be closed and their handles gone before their names are removed.
 */
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "library/LibraryDatabase.h"
#include "model/NativePath.h"
#include "model/SpeakerLabels.h"
#include "model/TranscriptionEdits.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;
using Problem = LibraryDatabase::Problem;

namespace {

// Builds a task whose values would reveal a lossy column: the time ends in 123 milliseconds, so
// storing whole seconds would break the comparison, and 3601.25 has an exact binary form, so the
// duration can be compared with plain equality. The state is moved on into the helper, and callers
// set further fields on the returned copy.
TranscriptionTask taskOf(const QString &name, State state)
{
    TranscriptionTask task = TestSupport::task(name, std::move(state));
    task.fileSize = 1234567;
    task.duration = 3601.25;
    task.addedAt = QDateTime::fromMSecsSinceEpoch(1790000000123, Qt::UTC);
    return task;
}

// A transcription as the engine makes one: tokens with every field used,
// floats of every kind, texts of several scripts, a speaker, a shortfall.
Transcription engineResult(const QUuid &id)
{
    // The helper starts with no segments; the loop below appends them, so the segment count is the
    // number of texts.
    Transcription t = TestSupport::transcription({}, QStringLiteral("Interview 3.m4a"));
    t.id = id;
    t.sourceAudio = SourceAudio::autoDetect();
    t.detectedLanguage = SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")};
    t.shortfall = AudioShortfall{2462.4, 10799.9};
    // The quotes and the line break need escaping in JSON, the scripts need several bytes a
    // character in UTF-8, and the last text is a null string, so a segment without words has to
    // survive too.
    const QStringList texts = {QStringLiteral(" Grüß Gott."), QStringLiteral(" 人工智能"),
                               QStringLiteral(" \"Quoted\"\nline"), QStringLiteral(" مرحبا"), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        // Segment i runs from i * 250 to i * 250 + 240, so segment 1 covers 250 to 490 and leaves
        // a gap of 10 before segment 2 starts at 500.
        Segment s = TestSupport::segment(i, i * 250, i * 250 + 240, texts[i]);
        // The ids become 10, 13, 16, 19 and 22. They differ from both index and position, so code
        // that mixes these up fails the comparison, and the edit test below addresses segments by
        // these ids.
        s.id = 10 + i * 3;
        for (int k = 0; k < 4; ++k) {
            Token token;
            token.id = 50364 + k;
            token.index = k;
            token.text = k == 0 ? QStringLiteral("[_BEG_]") : QStringLiteral(" tok%1").arg(k);
            // The values are given by position, in the order of the fields. The lowest finite
            // float and the smallest denormal come back unchanged only if the bits are kept or
            // enough digits are written. Token 0 gets -1 for both times, while token 2 of segment
            // 1 gets 252 and 253.
            token.data = TokenData{50364 + k,
                                   50365,
                                   0.123456789f * float(k),
                                   -std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min(),
                                   0.99f,
                                   k ? i * 250 + k : -1,
                                   k ? i * 250 + k + 1 : -1,
                                   0.75f};
            // A token can carry a speaker of its own. The third token of every segment does,
            // whether or not its segment has one, so the two levels must be stored apart.
            if (k == 2)
                token.speaker = QStringLiteral("B");
            s.tokens.append(token);
        }
        // One segment with a speaker among others without shows that a missing speaker stays
        // missing.
        if (i == 1)
            s.speaker = QStringLiteral("A");
        t.segments.append(s);
    }
    return t;
}

// Gives each test its own temporary folder, which is deleted with the fixture, so no test sees
// another's library.
class LibraryDatabaseTest : public testing::Test {
protected:
    // The parent folder does not exist at first. Opening a LibraryDatabase has to create it,
    // whereas a raw SQLite connection needs the folder made beforehand.
    QString path() const { return dir.filePath(QStringLiteral("Parlune/library.sqlite")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(LibraryDatabaseTest, AFinishedTranscriptionComesBackAsItWasWritten)
{
    TranscriptionTask task = taskOf(QStringLiteral("Interview 3.m4a"), State::done());
    // The odd milliseconds matter here as well, because the whole task is compared after reading.
    task.finishedAt = QDateTime::fromMSecsSinceEpoch(1790000100456, Qt::UTC);
    task.modelName = QStringLiteral("base-q5_1");
    task.sourceAudio = SourceAudio::autoDetect();
    Transcription written = engineResult(task.id);
    written.processor = QStringLiteral("CPU");
    written.failedProcessor = QStringLiteral("Vulkan0 (Radeon RX 6600)");
    {
        // The inner scope ends the writing connection, so what is read below has to come from the
        // file.
        LibraryDatabase database(path());
        ASSERT_TRUE(database.isWritable()) << qPrintable(database.problemText());
        ASSERT_TRUE(database.putFinished(task, written)) << qPrintable(database.problemText());
    }
    LibraryDatabase database(path());
    const QList<TranscriptionTask> tasks = database.tasks();
    // Stops the test here if the list is empty, since first() on an empty list is not allowed.
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.first(), task) << "every field of the task";
    const std::optional<Transcription> read = database.transcription(task.id);
    ASSERT_TRUE(read.has_value()) << qPrintable(database.problemText());
    // Compared twice: by value, then through the encoder, where a difference that equality lets
    // pass could still change the text.
    EXPECT_EQ(*read, written);
    EXPECT_EQ(TranscriptionJson::encode(*read), TranscriptionJson::encode(written)) << "the json, byte for byte";
    EXPECT_EQ(database.integrityCheck(), QStringLiteral("ok"));
    // Masks the permissions down to the two read bits of group and others and expects neither to
    // be set.
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "transcriptions are private";
}

TEST_F(LibraryDatabaseTest, ATranslationWithSpeakersComesBackAsOne)
{
    TranscriptionTask task = taskOf(QStringLiteral("Call.wav"), State::done());
    task.options = RunOptions{SpeechTask::translate, SpeakerLabeling::byChannel, QStringLiteral("Schäfer, Oberhausen")};
    const TranscriptionTask plain = taskOf(QStringLiteral("Plain.wav"), State::notStarted());
    Transcription written = engineResult(task.id);
    written.task = SpeechTask::translate;
    // The remainder alternates the names, giving Speaker 1, 2, 1, 2, 1 over the five segments.
    // Speaker 2 therefore stands on two segments, and the rename below has to reach both.
    for (qsizetype i = 0; i < written.segments.size(); ++i)
        written.segments[i].speaker = QStringLiteral("Speaker %1").arg(i % 2 + 1);
    {
        LibraryDatabase database(path());
        ASSERT_TRUE(database.putFinished(task, written)) << qPrintable(database.problemText());
        // A task with default options next to one with all options set shows that the options are
        // kept for each task and do not spread.
        ASSERT_TRUE(database.putTask(plain));
    }
    LibraryDatabase database(path());
    EXPECT_EQ(database.tasks(), (QList<TranscriptionTask>{task, plain})) << "the runs' options with their tasks";
    const std::optional<Transcription> read = database.transcription(task.id);
    ASSERT_TRUE(read.has_value()) << qPrintable(database.problemText());
    EXPECT_EQ(read->task, SpeechTask::translate);
    EXPECT_EQ(*read, written);

    // A speaker renamed is the transcription changed: stored again, whole.
    const Transcription renamed =
        SpeakerLabels::renamed(written, QStringLiteral("Speaker 2"), QStringLiteral("Frau Schäfer"));
    // Writing a task that already has a transcription replaces it. No earlier version is passed,
    // so nothing tells the database which segments differ.
    ASSERT_TRUE(database.putFinished(task, renamed)) << qPrintable(database.problemText());
    EXPECT_EQ(database.transcription(task.id), renamed);
}

TEST_F(LibraryDatabaseTest, TheListComesBackInOrderWithWhatRanInterrupted)
{
    // The byte e9 is é in Latin-1 but no valid UTF-8 when a dot follows, so a path that passes
    // through a decoded string loses it. The escape ends at the dot, which is not a hexadecimal
    // digit.
    QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xe9.wav";
    TranscriptionTask odd = taskOf(QStringLiteral("x.wav"), State::notStarted());
    odd.fileURL = NativePath::toUrl(latin1Name);
    // The order of this list is the expected order after reading, and the checks below use its
    // indexes: 0 queued, 1 running, 2 failed, 3 cancelled, 4 the odd name, 5 the unsupported type.
    const QList<TranscriptionTask> written = {
        taskOf(QStringLiteral("waiting.wav"), State::queued()),
        taskOf(QStringLiteral("running.wav"), State::progress(0.4)),
        taskOf(QStringLiteral("failed.wav"), State::error(QStringLiteral("Damaged or unreadable"))),
        taskOf(QStringLiteral("cancelled.wav"), State::canceled()),
        odd,
        taskOf(QStringLiteral("slides.pdf"), State::notStarted()),
    };
    {
        LibraryDatabase database(path());
        for (const TranscriptionTask &task : written)
            ASSERT_TRUE(database.putTask(task));
        // A later change of a task leaves its place.
        TranscriptionTask moved = written[3];
        // The id stays the same and only the address changes, so this put must update the existing
        // row. A delete and a new insert would move the task to the end and break the order check
        // below.
        moved.fileURL = QUrl::fromLocalFile(QStringLiteral("/elsewhere/cancelled.wav"));
        ASSERT_TRUE(database.putTask(moved));
    }
    LibraryDatabase database(path());
    const QList<TranscriptionTask> read = database.tasks();
    // The sizes must agree before the loop and the fixed indexes below are used.
    ASSERT_EQ(read.size(), written.size());
    for (int i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].id, written[i].id) << "in the order added";
    // A run cannot go on in a new process, so queued and running tasks are both read as not
    // started, with the interrupted flag telling them from tasks nobody ever started.
    EXPECT_TRUE(read[0].state.is(State::Kind::notStarted) && read[0].interrupted) << "waiting when it ended";
    EXPECT_TRUE(read[1].state.is(State::Kind::notStarted) && read[1].interrupted) << "running when it ended";
    EXPECT_EQ(read[2].state, State::error(QStringLiteral("Damaged or unreadable")));
    // A task that had already failed was not cut off, so it keeps its error and does not get the
    // flag.
    EXPECT_FALSE(read[2].interrupted);
    EXPECT_EQ(read[3].state, State::canceled());
    EXPECT_EQ(read[3].fileURL, QUrl::fromLocalFile(QStringLiteral("/elsewhere/cancelled.wav")));
    EXPECT_EQ(NativePath::fromUrl(read[4].fileURL), latin1Name) << "a name that is not UTF-8 keeps its bytes";
    // A type that cannot be transcribed keeps its extension, so the list can still name it.
    EXPECT_EQ(read[5].fileType, TranscriptionTask::FileType::unsupported(QStringLiteral("pdf")));
}

TEST_F(LibraryDatabaseTest, RemovingATaskTakesItsTranscriptionAndIndexWithIt)
{
    LibraryDatabase database(path());
    const TranscriptionTask kept = taskOf(QStringLiteral("kept.wav"), State::done());
    const TranscriptionTask gone = taskOf(QStringLiteral("gone.wav"), State::done());
    ASSERT_TRUE(database.putFinished(kept, engineResult(kept.id)));
    ASSERT_TRUE(database.putFinished(gone, engineResult(gone.id)));
    // Both transcriptions contain the same greeting, so the count falls from 2 to 1 only if the
    // removed task leaves the index as well.
    ASSERT_EQ(database.search(QStringLiteral("grüß"), 10).size(), 2);
    ASSERT_TRUE(database.removeTasks({gone.id}));
    EXPECT_EQ(database.tasks().size(), 1);
    EXPECT_FALSE(database.transcription(gone.id).has_value());
    EXPECT_EQ(database.search(QStringLiteral("grüß"), 10).size(), 1);
    // Counts rows directly, because segments or index entries left without a task would not show
    // through the methods of the class.
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    raw.setDatabaseName(path());
    ASSERT_TRUE(raw.open());
    QSqlQuery left(raw);
    ASSERT_TRUE(
        left.exec(QStringLiteral("SELECT (SELECT count(*) FROM segments), (SELECT count(*) FROM task_search)")));
    ASSERT_TRUE(left.next());
    // Two transcriptions of five segments made ten rows; the five that remain belong to the kept
    // task.
    EXPECT_EQ(left.value(0).toInt(), 5) << "the removed task's segments went";
    // The index holds one row for a task, not one for a segment, so a single row is left.
    EXPECT_EQ(left.value(1).toInt(), 1);
    // Qt wants a connection out of use before its name is removed: the query is finished, the
    // database closed and the handle replaced by an empty one first.
    left.finish();
    raw.close();
    raw = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// A library as the first version of this program wrote it: the tables
// without the search index. It opens, gains the index, and finds its texts.
TEST_F(LibraryDatabaseTest, ALibraryOfTheFirstVersionGainsItsSearchIndex)
{
    // SQLite creates a missing file but not a missing folder, and here a raw connection opens the
    // path first.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const TranscriptionTask task = taskOf(QStringLiteral("Old interview.wav"), State::done());
    // One statement to an entry, because Qt's SQLite driver refuses several in one exec. The
    // version number is set last, after the tables and rows it describes. The task object above
    // lends only its id, which ties the rows to the checks below.
    const QStringList version1 = {
        QStringLiteral(
            "CREATE TABLE tasks (key INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, position INTEGER NOT NULL, "
            "source_path BLOB NOT NULL, file_name TEXT NOT NULL, file_kind TEXT NOT NULL, "
            "file_extension TEXT NOT NULL, file_size INTEGER NOT NULL, duration REAL NOT NULL, "
            "language TEXT, state TEXT NOT NULL, error_message TEXT, added_at INTEGER NOT NULL, "
            "finished_at INTEGER, model TEXT)"),
        QStringLiteral("CREATE INDEX tasks_by_position ON tasks(position)"),
        QStringLiteral("CREATE TABLE transcriptions (task INTEGER PRIMARY KEY REFERENCES tasks(key) ON DELETE CASCADE, "
                       "id TEXT NOT NULL, file_name TEXT NOT NULL, language TEXT NOT NULL, detected_language TEXT, "
                       "read_seconds REAL, total_seconds REAL)"),
        QStringLiteral(
            "CREATE TABLE segments (task INTEGER NOT NULL REFERENCES transcriptions(task) ON DELETE CASCADE, "
            "position INTEGER NOT NULL, id INTEGER NOT NULL, segment_index INTEGER NOT NULL, "
            "start_time INTEGER NOT NULL, end_time INTEGER NOT NULL, text TEXT NOT NULL, speaker TEXT, "
            "tokens BLOB NOT NULL, PRIMARY KEY (task, position), UNIQUE (task, id))"),
        QStringLiteral("INSERT INTO tasks VALUES (1, '%1', 1, CAST('/media/Old interview.wav' AS BLOB), "
                       "'Old interview.wav', 'audio', 'wav', 10, 2.5, NULL, 'done', NULL, 1790000000000, "
                       "1790000001000, 'base-q5_1')")
            .arg(task.id.toString(QUuid::WithoutBraces)),
        QStringLiteral("INSERT INTO transcriptions VALUES (1, '%1', 'Old interview.wav', "
                       "'{\"code\":\"auto\",\"id\":-1,\"name\":\"Auto Detect\"}', NULL, NULL, NULL)")
            .arg(task.id.toString(QUuid::WithoutBraces)),
        QStringLiteral("INSERT INTO segments VALUES (1, 0, 0, 0, 0, 250, ' Die Bürgermeisterin sprach.', NULL, "
                       "X'0100000000')"),
        QStringLiteral("PRAGMA user_version = 1"),
    };
    {
        // The handle and the query live in this block so that both are gone when the connection's
        // name is removed after it.
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        old.setDatabaseName(path());
        ASSERT_TRUE(old.open());
        QSqlQuery query(old);
        for (const QString &statement : version1)
            ASSERT_TRUE(query.exec(statement)) << qPrintable(statement);
        old.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    // Opening is what upgrades the file; no separate call is made.
    LibraryDatabase database(path());
    ASSERT_TRUE(database.isWritable()) << qPrintable(database.problemText());
    EXPECT_EQ(database.problem(), Problem::none);
    ASSERT_EQ(database.tasks().size(), 1);
    // The typed word tests two rules at once: u finds ü, and the start of a word finds the whole
    // of Bürgermeisterin.
    const QList<LibraryDatabase::Hit> hits = database.search(QStringLiteral("burgermeister"), 10);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first().task, task.id);
    // The mark surrounds the whole word found, in its own spelling and not as typed, and the space
    // that begins the segment's text is gone.
    EXPECT_EQ(hits.first().snippet, QStringLiteral("Die <b>Bürgermeisterin</b> sprach."));
    const std::optional<Transcription> read = database.transcription(task.id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->segments.value(0).text, QStringLiteral(" Die Bürgermeisterin sprach."));
    EXPECT_EQ(read->task, SpeechTask::transcribe) << "every earlier transcription is one";
    // The old tables have no columns for these, so the upgrade must supply values that read as not
    // edited and as device unknown.
    EXPECT_FALSE(read->edited);
    EXPECT_FALSE(read->processor) << "an earlier file does not know the device";
    EXPECT_FALSE(read->failedProcessor);

    // It takes edits, and keeps what the engine wrote beside them.
    const TranscriptionEdits::Result edited = TranscriptionEdits::setText(*read, 0, QStringLiteral("Sie sprach."));
    // The edited transcription goes in under the task as the database lists it. What the old file
    // held then becomes the original that can be read back separately.
    ASSERT_TRUE(database.putFinished(database.tasks().first(), *edited.transcription));
    EXPECT_EQ(database.transcription(task.id), edited.transcription);
    EXPECT_EQ(database.originalTranscription(task.id), read);
}

TEST_F(LibraryDatabaseTest, ALibraryOfANewerVersionIsReadButNeverWritten)
{
    {
        LibraryDatabase database(path());
        ASSERT_TRUE(database.putTask(taskOf(QStringLiteral("a.wav"), State::notStarted())));
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        raw.setDatabaseName(path());
        ASSERT_TRUE(raw.open());
        // The query is a temporary and ends with the statement, so it does not hold the connection
        // when raw is closed on the next line.
        QSqlQuery(raw).exec(QStringLiteral("PRAGMA user_version = 99"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    // Taken after the block has closed both connections. When the last connection closes, SQLite
    // moves a write-ahead log into the main file, so these bytes are complete and a later
    // difference could only come from the second opening.
    const QByteArray before = TestSupport::readFile(path());
    LibraryDatabase database(path());
    EXPECT_EQ(database.problem(), Problem::newerVersion);
    EXPECT_TRUE(database.isOpen());
    EXPECT_FALSE(database.isWritable());
    EXPECT_EQ(database.tasks().size(), 1);
    // The write reports failure to its caller, and the byte comparison that follows shows that
    // neither opening, listing nor this attempt touched the file.
    EXPECT_FALSE(database.putTask(taskOf(QStringLiteral("b.wav"), State::notStarted())));
    EXPECT_EQ(TestSupport::readFile(path()), before);
}

// Each edit goes to the file as it is made, as only the segments it changed;
// another connection reads exactly the edited transcription, the search
// finds its words, and the engine's result stays beside it until it is given
// back. Another program's write in between leads to a whole rewrite.
TEST_F(LibraryDatabaseTest, EditsAreStoredAsMadeBesideTheOriginal)
{
    namespace Edits = TranscriptionEdits;
    const TranscriptionTask task = taskOf(QStringLiteral("Interview 3.m4a"), State::done());
    const Transcription original = engineResult(task.id);
    LibraryDatabase database(path());
    ASSERT_TRUE(database.putFinished(task, original));

    using Step = std::function<Edits::Result(const Transcription &)>;
    // The steps build on each other, so their order matters. Segment 13 first becomes "Künstliche
    // Intelligenz"; the later replacement matches it without regard to case and leaves "Künstliche
    // KI", which the searches at the end look for.
    const std::pair<const char *, Step> steps[] = {
        {"split", [](const Transcription &t) { return Edits::split(t, 10, 3); }},
        {"text",
         [](const Transcription &t) { return Edits::setText(t, 13, QStringLiteral("Künstliche Intelligenz")); }},
        {"merge", [](const Transcription &t) { return Edits::mergeWithNext(t, 16); }},
        {"remove", [](const Transcription &t) { return Edits::remove(t, 22); }},
        {"insert", [](const Transcription &t) { return Edits::insertAfter(t, 10, -1); }},
        {"another program writes", nullptr},
        {"replace all",
         [](const Transcription &t) {
             return Edits::replaceAll(t, TextFinder(QStringLiteral("intelligenz"), {}), QStringLiteral("KI"));
         }},
        {"retime", [](const Transcription &t) { return Edits::retime(t, 10, 1, 50, -1); }},
    };
    auto current = std::make_shared<const Transcription>(original);
    // With no earlier version given there is nothing to compare with, so this stores the
    // transcription whole and gives the steps a base.
    ASSERT_TRUE(database.putFinished(task, current, nullptr));
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        // A std::function made from nullptr tests as false, which marks the one step that is
        // another program's write and not an edit.
        if (!step) {
            // Unknown to this connection, whose next write must not build on
            // what it wrote itself: the last write wins whole.
            LibraryDatabase other(path());
            // The variable current is left alone on purpose. The next step passes it as the
            // earlier version although the file now holds "Anders", and the database must notice
            // this. Writing only the changed segments would leave that word in segment 10.
            ASSERT_TRUE(other.putFinished(task, *Edits::setText(*current, 10, QStringLiteral("Anders")).transcription));
            continue;
        }
        const Edits::Result result = step(*current);
        // A refused edit carries a reason; stopping here keeps the next line from using a
        // transcription that is not there.
        ASSERT_TRUE(result.isChanged()) << qPrintable(result.refusal);
        auto next = std::make_shared<const Transcription>(*result.transcription);
        // Both versions are passed, so the database can work out which segments differ. The
        // variable current moves on only after the write succeeded, because it has to stand for
        // what the file holds.
        ASSERT_TRUE(database.putFinished(task, next, current)) << qPrintable(database.problemText());
        current = next;
        // A fresh read-only connection sees what was committed and nothing the writing connection
        // may still hold.
        LibraryDatabase reader(path(), LibraryDatabase::Access::readOnly);
        EXPECT_EQ(reader.transcription(task.id), *current);
        EXPECT_EQ(reader.originalTranscription(task.id), original) << qPrintable(reader.problemText());
    }
    // The index follows once edits pause, or before a search; a program that
    // ended before it did leaves it to the next one.
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stale"));
        raw.setDatabaseName(path());
        ASSERT_TRUE(raw.open());
        QSqlQuery stale(raw);
        ASSERT_TRUE(stale.exec(QStringLiteral("SELECT count(*) FROM stale_index")) && stale.next());
        // Many edits of one task leave a single mark, so the index is rebuilt once for the task
        // and not once for every edit.
        EXPECT_EQ(stale.value(0).toInt(), 1);
        stale.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stale"));
    // This connection made none of the edits. It finds the mark in the file and has to bring the
    // index up to date before it answers.
    LibraryDatabase reopened(path());
    EXPECT_EQ(reopened.search(QStringLiteral("KI"), 10).size(), 1);
    EXPECT_EQ(database.search(QStringLiteral("KI"), 10).size(), 1);
    EXPECT_TRUE(database.search(QStringLiteral("Künstliche"), 10).size() == 1);
    EXPECT_TRUE(database.search(QStringLiteral("tok1 مرحبا"), 10).isEmpty()) << "the removed segment's words";

    // Reverting is stored like any other edit, with the current version as the base, and has to
    // end in exactly the engine's result.
    const Edits::Result reverted = Edits::revert(*current, original);
    ASSERT_TRUE(database.putFinished(task, std::make_shared<const Transcription>(*reverted.transcription), current));
    EXPECT_EQ(database.transcription(task.id), original);
    EXPECT_EQ(database.originalTranscription(task.id), original);
    // The reverted text has to leave the index as well, so the word brought in by the replacement
    // is no longer found.
    EXPECT_EQ(database.search(QStringLiteral("KI"), 10).size(), 0);
    EXPECT_EQ(database.integrityCheck(), QStringLiteral("ok"));
}
