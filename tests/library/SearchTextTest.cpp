/*
 * Checks the word matching twice over one table of cases: first by parsing the typed text and
 * matching it in memory, then by storing the same texts in a LibraryDatabase and asking its index.
 * Both have to give the answer the table states, because a search may be served by either. The
 * last test covers the marked excerpt shown for a match.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "library/LibraryDatabase.h"
#include "library/SearchText.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;

namespace {

// The script is just a label for failure messages. The text is what is searched, typed is what the
// user enters, and found is the answer expected from both ways of matching. The strings are UTF-8
// and are decoded where they are used.
struct SearchCase {
    const char *script;
    const char *text;
    const char *typed;
    bool found;
};

// Each script's words, their prefixes, their case and accents, and what is not there.
const SearchCase searchCases[] = {
    {"Latin", "The quick brown fox jumps.", "qui", true},
    {"Latin", "The quick brown fox jumps.", "fox brown", true},
    {"Latin", "The quick brown fox jumps.", "QUICK", true},
    {"Latin", "The quick brown fox jumps.", "rown", false},
    {"Latin", "The quick brown fox jumps.", "quick cat", false},
    {"Latin", "Don't stop.", "don't", true},
    {"German", "Herr Müller übernimmt die Straße.", "müller", true},
    {"German", "Herr Müller übernimmt die Straße.", "Muller", true},
    {"German", "Herr Müller übernimmt die Straße.", "MÜLL", true},
    {"German", "Herr Müller übernimmt die Straße.", "strasse", true},
    {"German", "Herr Müller übernimmt die Straße.", "uber", true},
    {"German", "Herr Müller übernimmt die Straße.", "mueller", false},
    {"Cyrillic", "Привет, как дела?", "привет", true},
    {"Cyrillic", "Привет, как дела?", "ПРИВ", true},
    {"Cyrillic", "Привет, как дела?", "пока", false},
    {"Chinese", "我们今天讨论人工智能的发展", "人工智能", true},
    {"Chinese", "我们今天讨论人工智能的发展", "智能", true},
    {"Chinese", "我们今天讨论人工智能的发展", "发展 人工", true},
    {"Chinese", "我们今天讨论人工智能的发展", "机器", false},
    {"Japanese", "東京で会議があります。", "会議", true},
    {"Japanese", "東京で会議があります。", "あります", true},
    {"Japanese", "東京で会議があります。", "大阪", false},
    {"Arabic", "مرحبا بكم في الاجتماع", "مرحبا", true},
    {"Arabic", "مرحبا بكم في الاجتماع", "الاجت", true},
    {"Arabic", "مرحبا بكم في الاجتماع", "مَرْحَبًا", true},
    {"Arabic", "مرحبا بكم في الاجتماع", "وداعا", false},
    {"Korean", "안녕하세요 여러분", "안녕", true},
    {"compatibility forms", "Dann ＡＢＣ und ﬁnal", "abc final", true},
    {"none", "The quick brown fox jumps.", "", false},
    {"none", "The quick brown fox jumps.", "   ", false},
    {"FTS syntax is text", "The quick brown fox jumps.", "\"fox\" OR NEAR(", false},
};

} // namespace

TEST(SearchText, WordsAreFoundInEveryScriptAsTypedOrByTheirStart)
{
    // Every typed word has to occur, in any order: "fox brown" matches and "quick cat" does not. A
    // word matches from its start, so "qui" finds quick but "rown" does not find brown. Input
    // without a word matches nothing.
    for (const SearchCase &c : searchCases) {
        SCOPED_TRACE(testing::Message() << c.script << ": \"" << c.typed << "\" in \"" << c.text << "\"");
        const SearchText::Query query = SearchText::parse(QString::fromUtf8(c.typed));
        EXPECT_EQ(!SearchText::find(QString::fromUtf8(c.text), query).isEmpty(), c.found);
    }
}

// The index finds what the matching above finds, hit for hit.
TEST(SearchText, TheLibraryIndexFindsTheSame)
{
    QTemporaryDir dir;
    LibraryDatabase database(dir.filePath(QStringLiteral("library.sqlite")));
    ASSERT_TRUE(database.isWritable()) << qPrintable(database.problemText());
    // Maps each text to the task that holds it, since the index answers with task ids.
    QHash<QString, QUuid> taskOf;
    for (const SearchCase &c : searchCases) {
        const QString text = QString::fromUtf8(c.text);
        // The table repeats its texts, and each one is stored once.
        if (taskOf.contains(text))
            continue;
        // All tasks share one file name, so the name, which is searched too, cannot tell them
        // apart.
        const TranscriptionTask task = TestSupport::task(QStringLiteral("recording.wav"), State::done());
        ASSERT_TRUE(database.putFinished(task, TestSupport::transcription({TestSupport::segment(0, 0, 100, text)})));
        taskOf.insert(text, task.id);
    }
    for (const SearchCase &c : searchCases) {
        SCOPED_TRACE(testing::Message() << c.script << ": \"" << c.typed << "\" in \"" << c.text << "\"");
        // The limit lies far above the number of stored texts, so it cannot hide a hit.
        const QList<LibraryDatabase::Hit> hits = database.search(QString::fromUtf8(c.typed), 100);
        const QUuid task = taskOf.value(QString::fromUtf8(c.text));
        // Other texts may match the same words, so the check asks about this case's task and not
        // about the number of hits.
        const bool found = std::any_of(hits.begin(), hits.end(), [&](const auto &hit) { return hit.task == task; });
        EXPECT_EQ(found, c.found);
    }
    // The file's name is searched too.
    TranscriptionTask named = TestSupport::task(QStringLiteral("Quarterly Review.m4a"), State::done());
    // Stored without a transcription, which leaves the name as the only place where the word can
    // be found.
    ASSERT_TRUE(database.putTask(named));
    const QList<LibraryDatabase::Hit> byName = database.search(QStringLiteral("quarter"), 10);
    ASSERT_EQ(byName.size(), 1);
    EXPECT_EQ(byName.first().task, named.id);
    EXPECT_EQ(byName.first().segmentId, -1) << "no segment: the name matched";
}

TEST(SearchText, TheSnippetMarksTheWordsAndEscapesTheRest)
{
    const SearchText::Query query = SearchText::parse(QStringLiteral("muller"));
    EXPECT_EQ(SearchText::snippet(QStringLiteral("a < b & Herr Müller said <i>"), query),
              QStringLiteral("a &lt; b &amp; Herr <b>Müller</b> said &lt;i&gt;"));
    // A long text is cut around the first match, at spaces.
    QString longText;
    // The forty words take 270 characters, so the match begins far beyond the 60 allowed and the
    // excerpt has to drop the start.
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    longText += QStringLiteral("Müller and then more words follow here");
    const QString cut = SearchText::snippet(longText, query, 60);
    // The ellipsis is followed directly by the start of a word, which shows that the cut fell at a
    // space.
    EXPECT_TRUE(cut.startsWith(QStringLiteral("…word"))) << qPrintable(cut);
    EXPECT_TRUE(cut.contains(QStringLiteral("<b>Müller</b>"))) << qPrintable(cut);
    // The limit counts the text itself. The two tags add 7 characters and an ellipsis at each end
    // 2 more, which the extra 12 cover.
    EXPECT_LE(cut.size(), 60 + 12);
}
