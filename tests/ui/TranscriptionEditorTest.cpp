/*
 * Tests transcript editing from the edit itself down to what is exported and what remains on disk.
 * Most tests put a small fixed transcription into a task store, open an editor on it, edit by
 * segment id, and read the result back from the store rather than from the editor. The persistence
 * tests add a library that follows the store, so that an edit made through the editor reaches a
 * database file. One of these runs this same executable again as a child process and kills it
 * after its edit, with an environment variable carrying the database path.
 */
#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "DetailViewModel.h"
#include "TranscriptionEditor.h"
#include "export/ExportController.h"
#include "library/LibraryDatabase.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using State = TranscriptionTask::State;

namespace {

// Times are in hundredths of a second, like those of the segments here: a start of 90 appears as
// 00:00:00,900 in the SRT text.
Token token(const QString &text, std::int64_t start, std::int64_t end)
{
    Token made;
    made.text = text;
    made.data.startTime = start;
    made.data.endTime = end;
    return made;
}

// Three segments whose tokens carry their times.
Transcription spoken()
{
    Transcription t = TestSupport::transcription({}, QStringLiteral("Interview 3.m4a"));
    t.id = QUuid::fromString(QStringLiteral("{8d2c7b4e-1f0a-4c55-9a3e-2b1d0c9f8e7a}"));
    // The words begin with a space, so joining them with nothing between gives the sentence. The
    // segment text therefore begins with a space too, which is why the tests compare trimmedText,
    // and why offsets given to split count from the first letter.
    const QStringList words[] = {{QStringLiteral(" Good"), QStringLiteral(" morning"), QStringLiteral(" Berlin.")},
                                 {QStringLiteral(" Hello"), QStringLiteral(" Mr"), QStringLiteral(" Smyth.")},
                                 {QStringLiteral(" See"), QStringLiteral(" you"), QStringLiteral(" soon.")}};
    // Segment 1, for example, runs from 300 to 580 with tokens at 300–380, 390–470 and 480–560.
    // The gap of 20 before the next segment and the 10 between tokens make it visible which
    // boundary an edit took.
    for (int i = 0; i < 3; ++i) {
        Segment s = TestSupport::segment(i, i * 300, i * 300 + 280, words[i].join(QString()));
        for (int w = 0; w < 3; ++w)
            s.tokens.append(token(words[i][w], i * 300 + w * 90, i * 300 + w * 90 + 80));
        t.segments.append(s);
    }
    return t;
}

// Every format the export sheet and the tool write, as bytes.
QList<QByteArray> exports(const Transcription &t)
{
    const ExportController exporter;
    // The order must match the names in differences, which pairs them by index. A format that
    // returns no value becomes empty bytes, so the list keeps its length and later formats do not
    // shift.
    return {exporter.plainText(t, TextFormat::transcript).toUtf8(),
            exporter.plainText(t, TextFormat::paragraph).toUtf8(),
            exporter.srtText(t).value_or(QString()).toUtf8(),
            exporter.vttText(t).value_or(QString()).toUtf8(),
            exporter.sbvText(t).value_or(QString()).toUtf8(),
            exporter.csvText(t).value_or(QString()).toUtf8(),
            exporter.htmlText(t).toUtf8(),
            exporter.pdfData(t, QStringLiteral("Interview 3")).value_or(QByteArray()),
            TranscriptionJson::encode(t)};
}

// The formats in which two sets of exports differ, by name.
QString differences(const QList<QByteArray> &a, const QList<QByteArray> &b)
{
    static const char *const names[] = {"text", "paragraphs", "srt", "vtt", "sbv", "csv", "html", "pdf", "json"};
    QStringList differing;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // value(i) gives empty bytes when b is shorter, so a missing entry is reported as a
        // difference instead of reading past the end.
        if (a[i] != b.value(i))
            differing.append(QString::fromLatin1(names[i]));
    }
    return differing.join(u' ');
}

// A stored transcription read into the store, held as a screen holds it.
std::shared_ptr<const Transcription> readBack(TaskStore &store, TranscriptionLibrary &library, const QUuid &id)
{
    std::shared_ptr<const Transcription> held;
    // Being the connection's context, this object ends the connection when the function returns;
    // the lambda refers to locals and must not run after that. It is declared after held and so
    // destroyed before it.
    QObject context;
    QObject::connect(&store, &TaskStore::transcriptionChanged, &context, [&](const QUuid &changed) {
        if (changed == id)
            held = store.transcription(id);
    });
    // The request comes after the connection so that an answer cannot be missed. If none arrives
    // within ten seconds the result is null, which callers have to check.
    library.requestTranscription(id);
    TestSupport::waitFor([&] { return held != nullptr; }, 10s);
    return held;
}

// A store holding one finished task, with an editor open on it and no library attached. Revert to
// Original works here without one because the transcription was opened unedited.
struct Editing {
    Editing(const Transcription &transcription = spoken())
    {
        task = TestSupport::task(QStringLiteral("Interview 3.m4a"), State::done());
        task.duration = 10;
        // The transcription must be in the store before the editor opens, since open is handed the
        // store's own copy. The recording's length is given twice: 10 seconds in the task and 1000
        // hundredths to the editor.
        store.append(task, std::make_shared<const Transcription>(transcription));
        editor.open(&store, task.id, store.transcription(task.id), 1000);
    }
    // Looks the transcription up anew on every call. The reference shares no ownership, so take it
    // again after an edit rather than keeping one from before.
    const Transcription &current() const { return *store.transcription(task.id); }
    void type(std::int64_t id, const QString &text)
    {
        // The draft belongs to the segment named by beginEditing, so the order is begin, set the
        // text, commit. A failed ASSERT returns from this helper only; the calling test goes on.
        editor.beginEditing(double(id));
        editor.setDraftText(text);
        ASSERT_TRUE(editor.commitEditing()) << qPrintable(editor.message());
    }

    // The editor is given a pointer to the store, so the store is declared first and destroyed
    // last.
    TaskStore store;
    TranscriptionTask task;
    TranscriptionEditor editor;
};

} // namespace

// Every step undone ends where it began, in every format byte for byte; every
// step redone ends where the edits did.
TEST(TranscriptionEditorTest, UndoAndRedoEndWhereTheyBeganInEveryFormat)
{
    Editing e;
    const QList<QByteArray> before = exports(e.current());
    // The steps build on one another and cannot be reordered. Ids stay with their segments and are
    // not positions: after the split, 3 names the new second half, which stands before segment 1
    // and can therefore be merged with it. As the last of four positions, 3 would have no next
    // segment.
    const std::function<void()> steps[] = {
        [&] { e.type(1, QStringLiteral("Hello Mr Smith.")); },
        [&] { ASSERT_TRUE(e.editor.split(0, 5)); },
        [&] { ASSERT_TRUE(e.editor.mergeWithNext(3)); },
        [&] { ASSERT_GE(e.editor.insertAfter(2), 0); },
        [&] { ASSERT_TRUE(e.editor.setTimes(2, QStringLiteral("00:00:06.000"), QStringLiteral("00:00:08.500"))); },
        [&] {
            e.editor.setFindText(QStringLiteral("o"));
            e.editor.setReplaceText(QStringLiteral("0"));
            ASSERT_GT(e.editor.replaceAll(), 3);
        },
        [&] { ASSERT_TRUE(e.editor.removeSegment(3)); },
        [&] { e.editor.revertToOriginal(); },
    };
    QList<QList<QByteArray>> after;
    for (const auto &step : steps) {
        step();
        after.append(exports(e.current()));
        // For the first step the index is -1, so value falls back to the state before any edit;
        // later steps are compared with the one before them.
        EXPECT_FALSE(differences(after.last(), after.value(after.size() - 2, before)).isEmpty())
            << "each step changes something";
    }
    EXPECT_EQ(differences(after.last(), before), QString()) << "Revert to Original";
    EXPECT_EQ(e.editor.undoStack()->count(), int(std::size(steps)));

    // after[i] is the state once step i + 1 is done, so undoing from after[7] must give after[6],
    // and so on down to after[0]. The eighth undo has no entry to compare with and is checked
    // against before.
    for (qsizetype i = after.size() - 1; i > 0; --i) {
        e.editor.undo();
        EXPECT_EQ(differences(exports(e.current()), after[i - 1]), QString()) << "undone to step " << i;
    }
    e.editor.undo();
    EXPECT_EQ(differences(exports(e.current()), before), QString());
    EXPECT_FALSE(e.current().edited);
    EXPECT_FALSE(e.editor.canUndo());
    while (e.editor.canRedo())
        e.editor.redo();
    EXPECT_EQ(differences(exports(e.current()), after.last()), QString());
}

// What the exports say after edits, byte for byte: the edited segment lost its
// tokens (so its cues are cut in proportion), the others kept theirs.
TEST(TranscriptionEditorTest, ExportsFollowTheEdits)
{
    Editing e;
    e.type(1, QStringLiteral("Hello Mr Smith."));
    ASSERT_TRUE(e.editor.split(0, 5)); // "Good |morning Berlin."
    const ExportController exporter;
    // The split falls at offset 5, before "morning", whose token starts at 90. The first cue
    // therefore ends at 0.900 and the second starts there, while the outer times 0 and 2.800 stay
    // as they were.
    EXPECT_EQ(qPrintable(exporter.srtText(e.current()).value_or(QString())),
              QStringLiteral("1\n00:00:00,000 --> 00:00:00,900\nGood\n\n"
                             "2\n00:00:00,900 --> 00:00:02,800\nmorning Berlin.\n\n"
                             "3\n00:00:03,000 --> 00:00:05,800\nHello Mr Smith.\n\n"
                             "4\n00:00:06,000 --> 00:00:08,800\nSee you soon.\n")
                  .toStdString());
    const Transcription &t = e.current();
    ASSERT_EQ(t.segments.size(), 4);
    EXPECT_EQ(t.segments[0].tokens, spoken().segments[0].tokens.mid(0, 1)) << "split between tokens: kept";
    EXPECT_EQ(t.segments[1].tokens, spoken().segments[0].tokens.mid(1));
    EXPECT_TRUE(t.segments[2].tokens.isEmpty()) << "edited words: dropped";
    EXPECT_EQ(t.segments[3].tokens, spoken().segments[2].tokens);
    const std::optional<Transcription> json = TranscriptionJson::decode(TranscriptionJson::encode(t));
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->segments, t.segments) << "the json carries the edits";

    DetailViewModel detail;
    detail.setTranscription(t, QUrl());
    // The 50 characters are 20, 15 and 13 for the three sentences plus the two spaces that join
    // them; the split adds no word and no character.
    EXPECT_EQ(detail.summary(), QStringLiteral("00:08 · 9 words · 50 characters · Edited"));
    EXPECT_EQ(detail.transcriptText(), QStringLiteral("Good morning Berlin. Hello Mr Smith. See you soon."));
}

// Covers a merge with no next segment, an unreadable time, an overlap, a move past the end, and a
// commit that alters nothing. This last one succeeds, yet must leave no undo step.
TEST(TranscriptionEditorTest, RefusedEditsChangeNothingAndSayWhy)
{
    Editing e;
    const std::shared_ptr<const Transcription> before = e.store.transcription(e.task.id);
    EXPECT_FALSE(e.editor.mergeWithNext(2));
    EXPECT_FALSE(e.editor.message().isEmpty());
    EXPECT_FALSE(e.editor.setTimes(1, QStringLiteral("soon"), QStringLiteral("00:00:04.000")));
    EXPECT_TRUE(e.editor.message().contains(QStringLiteral("soon")));
    EXPECT_FALSE(e.editor.setTimes(1, QStringLiteral("00:00:02.000"), QStringLiteral("00:00:04.000")))
        << "passes the first segment's end";
    EXPECT_FALSE(e.editor.nudge(2, true, 10000)) << "past the recording";
    e.editor.beginEditing(1);
    e.editor.setDraftText(QStringLiteral("  Hello Mr Smyth. "));
    EXPECT_TRUE(e.editor.commitEditing()) << "the same words are no edit";
    // Compares the pointers, not the contents: the store must still hold the very same object, so
    // even replacing it with an equal copy would fail.
    EXPECT_EQ(e.store.transcription(e.task.id), before);
    EXPECT_FALSE(e.editor.canUndo());
    EXPECT_TRUE(e.editor.split(1, 6));
    EXPECT_TRUE(e.editor.message().isEmpty()) << "an edit that was made clears the last refusal";
}

// Find follows case folding and whole words; the current match stays in
// place as matches come and go; Replace All is one step.
TEST(TranscriptionEditorTest, FindAndReplace)
{
    Editing e;
    e.editor.setFindText(QStringLiteral("O"));
    // Two in "Good", one each in "morning", "Hello" and "you", and two in "soon". The same seven
    // are counted again by Replace All below.
    EXPECT_EQ(e.editor.matchCount(), 7);
    e.editor.setWholeWords(true);
    EXPECT_EQ(e.editor.matchCount(), 0);
    e.editor.setFindText(QStringLiteral("you"));
    EXPECT_EQ(e.editor.matchCount(), 1);
    e.editor.setWholeWords(false);
    e.editor.setMatchCase(true);
    e.editor.setFindText(QStringLiteral("S"));
    EXPECT_EQ(e.editor.matchCount(), 2) << "Smyth, See";
    e.editor.findNext();
    EXPECT_EQ(e.editor.currentMatchSegmentId(), 2);
    // The position shown counts from 1, while currentMatch counts from 0.
    EXPECT_EQ(e.editor.matchPosition(), QStringLiteral("2 of 2"));
    e.editor.findNext();
    EXPECT_EQ(e.editor.currentMatch(), 0) << "round to the first";
    EXPECT_EQ(e.editor.highlighted(1, QStringLiteral("Hello Mr Smyth.")),
              QStringLiteral("Hello Mr <span style=\"background-color:#ff9f0a;color:#000000\">S</span>myth."));
    e.editor.setReplaceText(QStringLiteral("<b>"));
    ASSERT_TRUE(e.editor.replaceCurrent());
    EXPECT_EQ(trimmedText(e.current().segments[1].text), QStringLiteral("Hello Mr <b>myth."));
    EXPECT_EQ(e.editor.matchCount(), 1);
    EXPECT_EQ(e.editor.currentMatchSegmentId(), 2) << "the next match took its place";
    EXPECT_FALSE(e.editor.highlighted(1, QStringLiteral("Hello Mr <b>myth.")).contains(QStringLiteral("<b>")))
        << "the text's own markup is escaped";
    e.editor.setMatchCase(false);
    e.editor.setFindText(QStringLiteral("o"));
    e.editor.setReplaceText(QString());
    EXPECT_EQ(e.editor.replaceAll(), 7);
    EXPECT_EQ(e.editor.matchCount(), 0);
    // One step for replaceCurrent and one for replaceAll, however many matches the latter changed.
    // The undo then brings back all seven matches, so the search has to follow undo as well as
    // edits.
    EXPECT_EQ(e.editor.undoStack()->count(), 2);
    e.editor.undo();
    EXPECT_EQ(e.editor.matchCount(), 7);
}

// Each edit is stored as it is made: after a restart the library gives the
// edited transcription back, and Revert to Original reads the engine's
// result from the library.
TEST(TranscriptionEditorTest, EditsAreStoredAndSurviveARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    const Transcription original = spoken();
    // Kept outside the block because the second half has to find the same task after the first
    // store and library are gone. Leaving the block destroys the library before the store it
    // follows, and closes it before the path is opened again.
    QUuid taskId;
    {
        TaskStore store;
        TranscriptionLibrary library(path, true);
        library.follow(&store);
        ASSERT_TRUE(TestSupport::waitFor([&] { return library.isLoaded(); }, 10s));
        TranscriptionTask task = TestSupport::task(QStringLiteral("Interview 3.m4a"), State::done());
        taskId = task.id;
        store.append(task, std::make_shared<const Transcription>(original));
        TranscriptionEditor editor;
        editor.open(&store, task.id, store.transcription(task.id), -1);
        // The spy must exist before the edit to record its signal. wait counts emissions from the
        // moment it is called, so this relies on stored arriving through the event loop after
        // commitEditing has returned.
        QSignalSpy stored(&library, &TranscriptionLibrary::stored);
        editor.beginEditing(1);
        editor.setDraftText(QStringLiteral("Hello Mr Smith."));
        ASSERT_TRUE(editor.commitEditing());
        ASSERT_TRUE(stored.wait(10000));
    }
    TaskStore store;
    TranscriptionLibrary library(path, true);
    library.follow(&store);
    ASSERT_TRUE(TestSupport::waitFor([&] { return library.isLoaded() && store.count() == 1; }, 10s));
    const std::shared_ptr<const Transcription> read = readBack(store, library, taskId);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(trimmedText(read->segments[1].text), QStringLiteral("Hello Mr Smith."));
    EXPECT_TRUE(read->edited);

    TranscriptionEditor editor;
    // The transcription opened here is already edited, so the editor needs the library to fetch
    // the original. That takes time, hence the wait for isEdited to turn false instead of a check
    // right after the call.
    editor.setLibrary(&library);
    editor.open(&store, taskId, read, -1);
    EXPECT_TRUE(editor.isEdited());
    editor.revertToOriginal();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !editor.isEdited(); }, 10s)) << qPrintable(editor.message());
    EXPECT_EQ(store.transcription(taskId)->segments, original.segments);
    EXPECT_TRUE(editor.canUndo()) << "Revert to Original is a step of its own";
}

// The program the next test kills: it makes one edit, says so once the
// library has it, and waits.
TEST(TranscriptionEditorTest, EditThenWaitToBeKilled)
{
    // In an ordinary run the variable is unset and the test skips itself; it does its work when
    // the parent test starts it with a database path.
    const QByteArray path = qgetenv("PARLUNE_TEST_EDIT_LIBRARY");
    if (path.isEmpty())
        GTEST_SKIP() << "run by EditsSurviveSigkill";
    TaskStore store;
    TranscriptionLibrary library(QString::fromLocal8Bit(path), true);
    library.follow(&store);
    ASSERT_TRUE(TestSupport::waitFor([&] { return library.isLoaded() && store.count() == 1; }, 10s));
    const QUuid id = store.tasks().first().id;
    const std::shared_ptr<const Transcription> read = readBack(store, library, id);
    ASSERT_NE(read, nullptr);
    TranscriptionEditor editor;
    editor.open(&store, id, read, -1);
    QSignalSpy stored(&library, &TranscriptionLibrary::stored);
    ASSERT_TRUE(editor.split(0, 5));
    ASSERT_TRUE(stored.wait(10000));
    std::puts("stored");
    // Standard output is a pipe here and so is buffered in blocks; without the flush the line
    // could stay in this process and the parent would wait in vain.
    std::fflush(stdout);
    // Keeps the process alive with the library still open, so the kill lands before any destructor
    // could finish the writing. The limit lets the child end by itself if no kill comes.
    TestSupport::waitFor([] { return false; }, 60s);
}

// The parent side: prepares a database, lets the child edit it, kills the child and reads the file
// afresh.
TEST(TranscriptionEditorTest, EditsSurviveSigkill)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    const TranscriptionTask task = TestSupport::task(QStringLiteral("Interview 3.m4a"), State::done());
    {
        // The block closes this connection before the child opens the same file.
        LibraryDatabase database(path);
        ASSERT_TRUE(database.putFinished(task, spoken()));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARLUNE_TEST_EDIT_LIBRARY"), path);
    child.setProcessEnvironment(environment);
    // The filter must name the child test exactly. A rename there would leave the child with no
    // test to run, and this one would time out waiting for its output.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=TranscriptionEditorTest.EditThenWaitToBeKilled")});
    QByteArray output;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            // Output may arrive in pieces, so it is gathered until the whole line is there. Only
            // then is the kill sent, since an edit not yet reported as stored proves nothing.
            output += child.readAllStandardOutput();
            return output.contains("stored\n");
        },
        20s))
        << child.readAllStandardError().constData();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // SIGKILL cannot be caught, so a crash exit shows that the child was cut off and did not shut
    // down in an orderly way.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    LibraryDatabase database(path);
    const std::optional<Transcription> read = database.transcription(task.id);
    ASSERT_TRUE(read.has_value()) << qPrintable(database.problemText());
    // Three segments were put in, so a fourth, with "Good" alone in the first, can only come from
    // the child's split.
    ASSERT_EQ(read->segments.size(), 4);
    EXPECT_EQ(trimmedText(read->segments[0].text), QStringLiteral("Good"));
    EXPECT_TRUE(read->edited);
    EXPECT_EQ(database.integrityCheck(), QStringLiteral("ok"));
}
