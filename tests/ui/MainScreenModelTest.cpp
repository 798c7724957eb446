#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "AppGraph.h"
#include "Translations.h"
#include "model/NativePath.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

namespace {

class MainScreenModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The shared preferences live in a folder of the test's own.
        configDir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", configDir->path().toLocal8Bit());
    }
    static void TearDownTestSuite() { delete configDir; }

    TranscriptionTask add(const QString &name, State state = State::notStarted())
    {
        TranscriptionTask task;
        task.id = QUuid::createUuid();
        task.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
        task.fileType = FileType::audio(QStringLiteral("mp3"));
        task.state = std::move(state);
        screen.store()->append(task);
        return task;
    }
    static QString idText(const TranscriptionTask &task) { return task.id.toString(QUuid::WithoutBraces); }
    int languageIndex(const QString &code) const
    {
        const QList<SourceAudio> &languages = SourceAudio::languages();
        for (qsizetype i = 0; i < languages.size(); ++i) {
            if (languages[i].code == code)
                return int(i);
        }
        return -1;
    }

    static inline QTemporaryDir *configDir = nullptr;
    AppGraph graph;
    MainScreenModel &screen = graph.screen;
};

TEST_F(MainScreenModelTest, TranscribeUsesTheDefaultLanguageUnlessOneIsChosen)
{
    const int german = languageIndex(QStringLiteral("de"));
    ASSERT_GT(german, 0);
    screen.setDefaultLanguageIndex(german);
    EXPECT_EQ(screen.defaultLanguageIndex(), german);
    EXPECT_EQ(screen.preference()->defaultSourceAudio().code, QStringLiteral("de"));
    EXPECT_EQ(screen.languageNames().value(0), QStringLiteral("Auto Detect"));

    const TranscriptionTask plain = add(QStringLiteral("a.mp3"));
    const TranscriptionTask automatic = add(QStringLiteral("b.mp3"));
    const TranscriptionTask french = add(QStringLiteral("c.mp3"), State::canceled());
    screen.transcribe(idText(plain));
    screen.transcribe(idText(automatic), 0);
    screen.transcribe(idText(french), languageIndex(QStringLiteral("fr")));

    const auto language = [&](const TranscriptionTask &t) { return screen.store()->task(t.id)->sourceAudio->code; };
    EXPECT_EQ(language(plain), QStringLiteral("de"));
    EXPECT_EQ(language(automatic), QStringLiteral("auto"));
    EXPECT_EQ(language(french), QStringLiteral("fr"));
    EXPECT_TRUE(screen.store()->task(french.id)->state.is(State::Kind::queued));
    screen.setDefaultLanguageIndex(0);
}

TEST_F(MainScreenModelTest, CancelAndDeleteReachTheQueue)
{
    const TranscriptionTask waiting = add(QStringLiteral("a.mp3"), State::queued());
    const TranscriptionTask running = add(QStringLiteral("b.mp3"), State::progress(0.4));
    screen.cancel(idText(waiting));
    EXPECT_TRUE(screen.store()->task(waiting.id)->state.is(State::Kind::canceled));

    // Deleting a running row takes it out at once, without a cancel first.
    screen.remove(idText(running));
    EXPECT_FALSE(screen.store()->task(running.id).has_value());
    EXPECT_EQ(screen.store()->count(), 1);
}

TEST_F(MainScreenModelTest, UndoPutsADeletedRowBackInItsPlace)
{
    const TranscriptionTask first = add(QStringLiteral("a.mp3"));
    auto kept = std::make_shared<const Transcription>(
        TestSupport::transcription({TestSupport::segment(0, 0, 100, QStringLiteral(" kept"))}));
    TranscriptionTask done = first;
    done.id = QUuid::createUuid();
    done.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/b.mp3"));
    done.state = State::done();
    screen.store()->append(done, kept);
    const TranscriptionTask last = add(QStringLiteral("c.mp3"), State::progress(0.3));

    screen.remove(idText(done));
    EXPECT_EQ(screen.undoNotice(), QStringLiteral("“b.mp3” was deleted."));
    screen.undoRemove();
    EXPECT_TRUE(screen.undoNotice().isEmpty());
    EXPECT_EQ(screen.store()->indexOf(done.id), 1);
    EXPECT_EQ(screen.store()->transcription(done.id), kept) << "the transcription comes back with it";

    // A running task comes back stopped, as a cancel leaves it.
    screen.remove(idText(last));
    screen.undoRemove();
    EXPECT_TRUE(screen.store()->task(last.id)->state.is(State::Kind::canceled));

    // The next deletion replaces the one that could be taken back.
    screen.remove(idText(first));
    screen.remove(idText(done));
    screen.undoRemove();
    EXPECT_FALSE(screen.store()->contains(first.id));
    EXPECT_EQ(screen.store()->indexOf(done.id), 0);
}

// Delete All leaves nothing to take back: the row deleted before it stays gone.
TEST_F(MainScreenModelTest, NothingComesBackAfterDeleteAll)
{
    const TranscriptionTask first = add(QStringLiteral("a.mp3"));
    add(QStringLiteral("b.mp3"));
    screen.remove(idText(first));
    ASSERT_FALSE(screen.undoNotice().isEmpty());
    screen.library()->deleteAll();
    EXPECT_TRUE(screen.undoNotice().isEmpty());
    screen.undoRemove();
    EXPECT_EQ(screen.store()->count(), 0);
}

TEST_F(MainScreenModelTest, TheQuitQuestionCountsWhatRunsAndWaits)
{
    ASSERT_TRUE(installTranslations(QLocale(QLocale::English)));
    EXPECT_TRUE(screen.quitQuestion().isEmpty());
    add(QStringLiteral("a.mp3"), State::queued());
    EXPECT_EQ(screen.quitQuestion(), QStringLiteral("1 transcription is still running. Quit anyway?"));
    add(QStringLiteral("b.mp3"), State::progress(0.5));
    add(QStringLiteral("c.mp3"), State::done());
    EXPECT_EQ(screen.quitQuestion(), QStringLiteral("2 transcriptions are still running. Quit anyway?"));
}

TEST_F(MainScreenModelTest, DroppedFilesBecomeTasksAndOtherDropsAreIgnored)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    TestSupport::writeFile(text, "not media");
    screen.dropFiles({QUrl::fromLocalFile(text), QUrl(QStringLiteral("https://example.org/a.mp3")),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.mp3"))),
                      QUrl::fromLocalFile(dir.path())});
    ASSERT_TRUE(TestSupport::waitFor([&] { return screen.store()->count() == 1; }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !screen.intake()->isLoadingFile(); }));
    const TranscriptionTask &task = screen.store()->tasks().first();
    EXPECT_EQ(task.fileName(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(task.fileType.isSupported());
    EXPECT_TRUE(task.state.is(State::Kind::notStarted));
    // What was not added is said in the window, one line each.
    const QStringList notice = screen.notice().split(u'\n');
    ASSERT_EQ(notice.size(), 3) << qPrintable(screen.notice());
    EXPECT_EQ(notice.at(0), QStringLiteral("“https://example.org/a.mp3” is not a file on this computer."));
    EXPECT_EQ(notice.at(1), QStringLiteral("“missing.mp3” was not found."));
    EXPECT_TRUE(notice.at(2).endsWith(QStringLiteral("” is not a file.")));
    screen.dismissNotice();
    EXPECT_TRUE(screen.notice().isEmpty());
}

TEST_F(MainScreenModelTest, FilesGivenTogetherAreListedInTheOrderGiven)
{
    QTemporaryDir dir;
    // A recording takes longer to measure than a text file that follows it.
    QStringList names = {QStringLiteral("zeta.wav"), QStringLiteral("alpha.txt"), QStringLiteral("mid.wav"),
                         QStringLiteral("beta.txt")};
    QList<QUrl> urls;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1String(".wav")))
            ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), path,
                                              QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("sine"),
                                              QStringLiteral("440")}));
        else
            TestSupport::writeFile(path, "text");
        urls.append(QUrl::fromLocalFile(path));
    }
    screen.dropFiles(urls);
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return screen.store()->count() == 4 && !screen.intake()->isLoadingFile(); }));
    QStringList listed;
    for (const TranscriptionTask &task : screen.store()->tasks())
        listed.append(task.fileName());
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(screen.notice().isEmpty());
}

TEST_F(MainScreenModelTest, AFileWhoseNameIsNotUtf8IsAddedAsTheCommandLineNamesIt)
{
    QTemporaryDir dir;
    // Latin-1 bytes, as old archives hold them; made through the system, which takes bytes.
    const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // What the application makes of its command line (and what a drop or the
    // file dialog hands over: Qt's own reading of the name).
    screen.dropFiles({NativePath::urlFromArgument(path), QUrl::fromLocalFile(QFile::decodeName(path))});
    ASSERT_TRUE(TestSupport::waitFor([&] { return screen.store()->count() == 2; }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !screen.intake()->isLoadingFile(); }));
    for (const TranscriptionTask &task : screen.store()->tasks()) {
        EXPECT_EQ(task.fileName(), QStringLiteral("caf\uFFFD.txt"));
        EXPECT_EQ(NativePath::fromUrl(task.fileURL), path);
    }
    ::unlink(path.constData());
}

} // namespace

namespace {

TEST_F(MainScreenModelTest, ASavedTranscriptionDroppedOrNamedComesInFinished)
{
    QTemporaryDir dir;
    const Transcription saved = TestSupport::transcription(
        {TestSupport::segment(0, 0, 300, QStringLiteral(" Saved earlier."))}, QStringLiteral("Lecture.m4a"));
    TestSupport::writeFile(dir.filePath(QStringLiteral("Lecture.json")), TranscriptionJson::encode(saved));
    TestSupport::writeFile(dir.filePath(QStringLiteral("broken.json")), "{ not json");
    // As `parlune Lecture.json` hands it over.
    screen.dropFiles({NativePath::urlFromArgument(QFile::encodeName(dir.filePath(QStringLiteral("Lecture.json")))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("broken.json")))});
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return screen.store()->count() == 1 && !screen.intake()->isLoadingFile(); }));
    const TranscriptionTask task = screen.store()->tasks().first();
    EXPECT_TRUE(task.state.is(State::Kind::done));
    EXPECT_EQ(task.fileName(), QStringLiteral("Lecture.m4a"));
    ASSERT_TRUE(screen.store()->transcription(task.id));
    EXPECT_EQ(screen.store()->transcription(task.id)->segments.value(0).text, QStringLiteral(" Saved earlier."));
    EXPECT_TRUE(screen.notice().startsWith(QStringLiteral("“broken.json” could not be opened: Not valid JSON")))
        << qPrintable(screen.notice());
}

} // namespace

TEST_F(MainScreenModelTest, ARowsRunOptionsAreKeptWithItAndTheVocabularyGoesWithEveryRun)
{
    screen.preference()->setVocabulary(QStringLiteral("Schäfer, Oberhausen"));
    const TranscriptionTask task = add(QStringLiteral("a.mp3"));
    EXPECT_FALSE(screen.translates(idText(task)));
    EXPECT_FALSE(screen.labelsSpeakersByChannel(idText(task)));
    screen.setTranslates(idText(task), true);
    screen.setLabelsSpeakersByChannel(idText(task), true);
    EXPECT_TRUE(screen.translates(idText(task)));
    EXPECT_TRUE(screen.labelsSpeakersByChannel(idText(task)));
    screen.transcribe(idText(task));
    const RunOptions expected{SpeechTask::translate, SpeakerLabeling::byChannel, QStringLiteral("Schäfer, Oberhausen")};
    EXPECT_EQ(screen.store()->task(task.id)->options, expected);

    screen.setTranslates(idText(task), false);
    EXPECT_EQ(screen.store()->task(task.id)->options.task, SpeechTask::transcribe);
    EXPECT_FALSE(screen.translates(QStringLiteral("not an id")));
    screen.preference()->setVocabulary(QString());
}

TEST(VocabularyModelTest, TheVocabularyIsCountedByTheLoadedModelAgainstItsLimit)
{
    QTemporaryDir config;
    Preference preference(std::make_shared<SettingsStore>(config.filePath(QStringLiteral("settings.ini"))));
    AppGraph graph(
        [] {
            ModelResources resources;
            resources.speechModel = TestSupport::generatedModel();
            return std::make_shared<TranscriptionController>(resources);
        },
        AppGraph::noSessions(), {}, &preference);
    VocabularyModel *vocabulary = graph.screen.vocabulary();
    ASSERT_TRUE(vocabulary->isCounted()) << qPrintable(graph.queue.engineErrorText());
    EXPECT_EQ(vocabulary->tokenLimit(), 224);
    QSignalSpy counted(vocabulary, &VocabularyModel::countChanged);
    vocabulary->setText(QStringLiteral(" Parlune"));
    EXPECT_EQ(preference.vocabulary(), QStringLiteral(" Parlune")) << "kept in the settings";
    EXPECT_EQ(vocabulary->tokenCount(), 2);
    EXPECT_FALSE(vocabulary->isOverLimit());
    EXPECT_EQ(vocabulary->countText(), QStringLiteral("2 of 224 tokens"));
    EXPECT_EQ(counted.size(), 1);

    vocabulary->setText(QStringLiteral("x ").repeated(150).trimmed());
    EXPECT_EQ(vocabulary->tokenCount(), 299);
    EXPECT_TRUE(vocabulary->isOverLimit());
    EXPECT_TRUE(vocabulary->countText().startsWith(QStringLiteral("299 of 224 tokens: too long")));

    // Without an engine there is nothing to count with.
    AppGraph engineless(AppGraph::noEngine(), AppGraph::noSessions(), {}, &preference);
    EXPECT_FALSE(engineless.screen.vocabulary()->isCounted());
    EXPECT_FALSE(engineless.screen.vocabulary()->isOverLimit());
    EXPECT_EQ(engineless.screen.vocabulary()->text(), preference.vocabulary());
}
