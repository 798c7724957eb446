#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "DetailViewModel.h"
#include "library/TranscriptionLibrary.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

namespace {

using TestSupport::segment;

Transcription transcriptionOf(const QList<Segment> &segments)
{
    return TestSupport::transcription(segments);
}

// A preference over a private settings file, with the shipped defaults.
struct PrivatePreference {
    QTemporaryDir dir;
    QString iniPath = dir.filePath(QStringLiteral("settings.ini"));
    std::unique_ptr<Preference> preference = make();

    std::unique_ptr<Preference> make() const
    {
        return std::make_unique<Preference>(std::make_shared<SettingsStore>(iniPath),
                                            QStringLiteral(PARLUNE_SOURCE_DIR "/resources/DefaultSettings.plist"));
    }
};

struct SummaryCase {
    const char *name;
    QList<Segment> segments;
    QString expected;
};

} // namespace

TEST(DetailViewModelSummary, CountsWordsGraphemesAndDuration)
{
    const SummaryCase cases[] = {
        {"no segments", {}, QStringLiteral("00:00 · 0 words · 0 characters")},
        {"duration from the last segment's end, fractions kept",
         {segment(0, 0, 5000, QStringLiteral("a")), segment(1, 5000, 12550, QStringLiteral("b"))},
         QStringLiteral("02:05 · 2 words · 3 characters")},
        {"over an hour",
         {segment(0, 0, 372250, QStringLiteral("Hello"))},
         QStringLiteral("01:02:02 · 1 words · 5 characters")},
        {"runs of white space count once",
         {segment(0, 0, 100, QStringLiteral("  one   two\t\tthree \n four  "))},
         QStringLiteral("00:01 · 4 words · 23 characters")},
        {"emoji are one character each",
         {segment(0, 0, 100, QStringLiteral("👍🏽 ok 👨‍👩‍👧 🇫🇷"))},
         QStringLiteral("00:01 · 4 words · 8 characters")},
        {"combining marks belong to their letter",
         {segment(0, 0, 100, QString::fromUtf8("e\u0301te\u0301 n\u0303"))},
         QStringLiteral("00:01 · 2 words · 5 characters")},
        {"blank segments are left out of the text",
         {segment(0, 0, 100, QStringLiteral(" Hello ")), segment(1, 100, 200, QStringLiteral("   ")),
          segment(2, 200, 300, QStringLiteral("world."))},
         QStringLiteral("00:03 · 2 words · 12 characters")},
        {"non-breaking space separates words",
         {segment(0, 0, 100, QString::fromUtf8("a\u00a0b"))},
         QStringLiteral("00:01 · 2 words · 3 characters")},
    };
    for (const SummaryCase &c : cases)
        EXPECT_EQ(DetailViewModel::summaryLine(transcriptionOf(c.segments)), c.expected) << c.name;

    Transcription detected = transcriptionOf({segment(0, 0, 100, QStringLiteral("Hallo"))});
    detected.detectedLanguage = SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")};
    EXPECT_EQ(DetailViewModel::summaryLine(detected),
              QStringLiteral("00:01 · 1 words · 5 characters · Detected: German"));

    // A language chosen for the run is named as such.
    Transcription chosen = transcriptionOf({segment(0, 0, 100, QStringLiteral("Hallo"))});
    chosen.sourceAudio = SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")};
    EXPECT_EQ(DetailViewModel::summaryLine(chosen),
              QStringLiteral("00:01 · 1 words · 5 characters · Language: German"));
}

TEST(DetailViewModel, ATranslationSaysFromWhichLanguage)
{
    const SourceAudio german{2, QStringLiteral("de"), QStringLiteral("German")};
    const struct {
        const char *name;
        SourceAudio chosen;
        std::optional<SourceAudio> detected;
        const char *expected;
    } cases[] = {
        {"detected", SourceAudio::autoDetect(), german, "00:01 · 2 words · 9 characters · Translated from German"},
        {"chosen", german, std::nullopt, "00:01 · 2 words · 9 characters · Translated from German"},
        {"no speech to tell", SourceAudio::autoDetect(), std::nullopt,
         "00:01 · 2 words · 9 characters · Translated into English"},
    };
    for (const auto &c : cases) {
        Transcription translated = transcriptionOf({segment(0, 0, 100, QStringLiteral("Good day."))});
        translated.task = SpeechTask::translate;
        translated.sourceAudio = c.chosen;
        translated.detectedLanguage = c.detected;
        EXPECT_EQ(DetailViewModel::summaryLine(translated), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(DetailViewModel, SummarySaysHowMuchOfARecordingCutShortWasRead)
{
    Transcription partial = transcriptionOf({segment(0, 0, 1500, QStringLiteral(" Cut short"))});
    partial.shortfall = AudioShortfall{18.02, 3600.5};
    DetailViewModel model;
    model.setTranscription(partial, QUrl());
    EXPECT_EQ(model.summary(), QStringLiteral("00:15 · 2 words · 9 characters · only 00:18 of 01:00:00 could be read"));
}

TEST(DetailViewModel, SummaryNamesTheDeviceAndTheGpuThatFailed)
{
    Transcription made = transcriptionOf({segment(0, 0, 100, QStringLiteral("Hallo"))});
    made.processor = QStringLiteral("Vulkan0 (Radeon RX 6600)");
    EXPECT_EQ(DetailViewModel::summaryLine(made),
              QStringLiteral("00:01 · 1 words · 5 characters · Processor: Vulkan0 (Radeon RX 6600)"));
    made.processor = QStringLiteral("CPU");
    made.failedProcessor = QStringLiteral("Vulkan0 (Radeon RX 6600)");
    made.shortfall = AudioShortfall{1, 2};
    EXPECT_EQ(DetailViewModel::summaryLine(made),
              QStringLiteral("00:01 · 1 words · 5 characters · Processor: CPU (Vulkan0 (Radeon RX 6600) failed) · "
                             "only 00:01 of 00:02 could be read"));
}

TEST(DetailViewModel, TextFollowsTheLayoutPreference)
{
    PrivatePreference prefs;
    DetailViewModel model;
    model.setPreference(prefs.preference.get());
    model.setTranscription(transcriptionOf({segment(0, 0, 100, QStringLiteral(" Hello world. ")),
                                            segment(1, 100, 200, QStringLiteral("  ")),
                                            segment(2, 200, 300, QStringLiteral("How are you?"))}),
                           QUrl());
    EXPECT_EQ(model.transcriptText(), QStringLiteral("Hello world. How are you?"));
    EXPECT_FALSE(model.isParagraphLayout());

    QSignalSpy changed(&model, &DetailViewModel::transcriptTextChanged);
    prefs.preference->setTextExportFormat(TextFormat::paragraph);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.transcriptText(), QStringLiteral("Hello world.\n\nHow are you?"));
    // The summary is made from the running text whatever the layout.
    EXPECT_EQ(model.summary(), QStringLiteral("00:03 · 5 words · 25 characters"));
}

TEST(DetailViewModel, TheTranscriptionIsTakenOnce)
{
    PrivatePreference prefs;
    DetailViewModel model;
    model.setPreference(prefs.preference.get());
    QSignalSpy loaded(&model, &DetailViewModel::loadedChanged);
    model.setTranscription(transcriptionOf({segment(0, 0, 100, QStringLiteral("first"))}), QUrl());
    model.setTranscription(transcriptionOf({segment(0, 0, 100, QStringLiteral("second"))}), QUrl());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(model.transcriptText(), QStringLiteral("first"));
    EXPECT_EQ(model.segments()->count(), 1);
}

TEST(DetailViewModel, ViewModeIsStoredAtOnceAndSharedByLaterScreens)
{
    PrivatePreference prefs;
    {
        DetailViewModel first;
        first.setPreference(prefs.preference.get());
        EXPECT_EQ(first.viewMode(), QStringLiteral("transcript"));
        QSignalSpy changed(&first, &DetailViewModel::viewModeChanged);
        first.setViewMode(QStringLiteral("nonsense"));
        EXPECT_EQ(changed.count(), 0);
        first.setViewMode(QStringLiteral("segments"));
        EXPECT_EQ(changed.count(), 1);
    }
    DetailViewModel next;
    next.setPreference(prefs.preference.get());
    EXPECT_EQ(next.viewMode(), QStringLiteral("segments"));

    // A later launch reads the same file afresh.
    const std::unique_ptr<Preference> relaunched = prefs.make();
    DetailViewModel afterRestart;
    afterRestart.setPreference(relaunched.get());
    EXPECT_EQ(afterRestart.viewMode(), QStringLiteral("segments"));
}

TEST(DetailViewModel, ContentDependsOnModeAndWidthClass)
{
    PrivatePreference prefs;
    DetailViewModel model;
    model.setPreference(prefs.preference.get());
    QSignalSpy contentChanged(&model, &DetailViewModel::contentChanged);

    model.setAvailableWidth(1024);
    EXPECT_EQ(model.content(), QStringLiteral("transcript"));
    EXPECT_EQ(contentChanged.count(), 0); // the width class alone does not matter for text

    model.setViewMode(QStringLiteral("segments"));
    EXPECT_EQ(model.content(), QStringLiteral("regularBrowser"));
    model.setAvailableWidth(800);
    EXPECT_EQ(contentChanged.count(), 1); // same class: the browser stays
    model.setAvailableWidth(390);
    EXPECT_EQ(model.content(), QStringLiteral("compactBrowser"));
    EXPECT_EQ(contentChanged.count(), 2);
    model.setAvailableWidth(0); // no width reported: compact
    EXPECT_EQ(model.content(), QStringLiteral("compactBrowser"));
    model.setViewMode(QStringLiteral("transcript"));
    EXPECT_EQ(model.content(), QStringLiteral("transcript"));
    EXPECT_EQ(contentChanged.count(), 3);
}

namespace {

TranscriptionTask doneTask(const QString &path)
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("wav"));
    task.fileURL = QUrl::fromLocalFile(path);
    task.state = TranscriptionTask::State::done();
    return task;
}

// A screen over the store (and library), made as QML makes it.
std::unique_ptr<DetailViewModel> openScreen(TaskStore *store, TranscriptionLibrary *library, const QUuid &id,
                                            Preference *preference, const QString &searchText = {})
{
    auto model = std::make_unique<DetailViewModel>();
    model->setPreference(preference);
    model->classBegin();
    model->setStore(store);
    model->setLibrary(library);
    model->setTaskId(id.toString(QUuid::WithoutBraces));
    model->setSearchText(searchText);
    model->componentComplete();
    return model;
}

} // namespace

TEST(DetailViewModel, OpensADoneTaskOfTheStore)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("Interview 3.wav"));
    TestSupport::writeFile(media, QByteArray("RIFF"));
    TaskStore store;
    const TranscriptionTask present = doneTask(media);
    const TranscriptionTask vanished = doneTask(dir.filePath(QStringLiteral("gone.wav")));
    store.append(present,
                 std::make_shared<const Transcription>(transcriptionOf({segment(0, 0, 250, QStringLiteral("Hi"))})));
    store.append(vanished, std::make_shared<const Transcription>(transcriptionOf({})));

    PrivatePreference prefs;
    DetailViewModel model;
    model.setPreference(prefs.preference.get());
    model.classBegin();
    model.setStore(&store);
    model.setTaskId(present.id.toString(QUuid::WithoutBraces));
    model.setFileName(QStringLiteral("Interview 3"));
    EXPECT_FALSE(model.isLoaded()); // not before the screen is complete
    model.componentComplete();
    ASSERT_TRUE(model.isLoaded());
    EXPECT_EQ(model.summary(), QStringLiteral("00:02 · 1 words · 2 characters"));
    EXPECT_EQ(model.audioUrl(), QUrl::fromLocalFile(media));
    EXPECT_FALSE(model.isRecordingMissing());
    EXPECT_TRUE(model.hasSegments());

    const auto other = openScreen(&store, nullptr, vanished.id, prefs.preference.get());
    ASSERT_TRUE(other->isLoaded());
    EXPECT_TRUE(other->audioUrl().isEmpty()) << "a file that is gone cannot be played";
    EXPECT_TRUE(other->isRecordingMissing());
    EXPECT_EQ(other->recordingName(), QStringLiteral("gone.wav"));
    EXPECT_FALSE(other->hasSegments());
    EXPECT_EQ(other->summary(), QStringLiteral("00:00 · 0 words · 0 characters"));

    TestSupport::LogCapture log;
    const auto unknown = openScreen(&store, nullptr, QUuid::createUuid(), prefs.preference.get());
    EXPECT_FALSE(unknown->isLoaded());
    EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("Detail view opened")));
}

TEST(DetailViewModel, ReadsATranscriptionTheStoreNoLongerHoldsFromTheLibrary)
{
    QTemporaryDir dir;
    PrivatePreference prefs;
    TaskStore store;
    TranscriptionLibrary library(dir.filePath(QStringLiteral("library.sqlite")), true);
    library.follow(&store);
    ASSERT_TRUE(TestSupport::waitFor([&] { return library.isLoaded(); }));
    const TranscriptionTask task = doneTask(dir.filePath(QStringLiteral("talk.wav")));
    store.append(task, std::make_shared<const Transcription>(
                           transcriptionOf({segment(0, 0, 250, QStringLiteral(" Kept on disk"))})));
    library.flush();
    ASSERT_FALSE(store.isHeldInMemory(task.id)) << "stored, so memory lets it go";
    ASSERT_EQ(store.transcription(task.id), nullptr);

    const auto model = openScreen(&store, &library, task.id, prefs.preference.get());
    EXPECT_FALSE(model->isLoaded()) << "read on the library's thread";
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->isLoaded(); }));
    EXPECT_EQ(model->transcription().segments.value(0).text, QStringLiteral(" Kept on disk"));
    EXPECT_TRUE(model->loadError().isEmpty());
}

TEST(DetailViewModel, OpensAtWhatTheSearchFound)
{
    PrivatePreference prefs;
    TaskStore store;
    const TranscriptionTask task = doneTask(QStringLiteral("/nowhere/talk.wav"));
    Segment late = segment(7, 300, 400, QStringLiteral(" Then Müller spoke."));
    store.append(task, std::make_shared<const Transcription>(
                           transcriptionOf({segment(3, 0, 100, QStringLiteral(" Hello")),
                                            segment(5, 100, 300, QStringLiteral(" and more")), late})));
    const auto model = openScreen(&store, nullptr, task.id, prefs.preference.get(), QStringLiteral("muller"));
    EXPECT_EQ(model->focusSegmentId(), 7) << "by its id, not its place";
    const QString text = model->transcriptText();
    ASSERT_GE(model->focusTextStart(), 0);
    EXPECT_EQ(text.mid(model->focusTextStart(), model->focusTextLength()), QStringLiteral("Müller"));

    const auto plain = openScreen(&store, nullptr, task.id, prefs.preference.get());
    EXPECT_EQ(plain->focusSegmentId(), -1);
    EXPECT_EQ(plain->focusTextStart(), -1);
}

TEST(DetailViewModel, LocateGivesAMissingRecordingItsNewPlace)
{
    QTemporaryDir dir;
    PrivatePreference prefs;
    TaskStore store;
    const TranscriptionTask task = doneTask(dir.filePath(QStringLiteral("moved.wav")));
    store.append(task,
                 std::make_shared<const Transcription>(transcriptionOf({segment(0, 0, 100, QStringLiteral("a"))})));
    const auto model = openScreen(&store, nullptr, task.id, prefs.preference.get());
    ASSERT_TRUE(model->isRecordingMissing());

    QSignalSpy failed(model.get(), &DetailViewModel::locateFailed);
    EXPECT_FALSE(model->locate(QUrl::fromLocalFile(dir.path())));
    EXPECT_EQ(failed.size(), 1) << "a folder is no recording";

    const QString found = dir.filePath(QStringLiteral("found/moved.wav"));
    QDir().mkpath(dir.filePath(QStringLiteral("found")));
    TestSupport::writeFile(found, QByteArray(1234, 'x'));
    QSignalSpy audio(model.get(), &DetailViewModel::audioUrlChanged);
    EXPECT_TRUE(model->locate(QUrl::fromLocalFile(found)));
    EXPECT_FALSE(model->isRecordingMissing());
    EXPECT_EQ(model->audioUrl(), QUrl::fromLocalFile(found));
    EXPECT_EQ(audio.size(), 1);
    EXPECT_EQ(store.task(task.id)->fileURL, QUrl::fromLocalFile(found)) << "the task keeps the new place";
    EXPECT_EQ(store.task(task.id)->fileSize, 1234);
}

TEST(DetailViewModel, RenamingASpeakerChangesTheListTextAndStoreAtOnce)
{
    TaskStore store;
    Transcription spoken =
        transcriptionOf({segment(0, 0, 100, QStringLiteral(" Hello.")), segment(1, 100, 200, QStringLiteral(" Hi.")),
                         segment(2, 200, 300, QStringLiteral(" How are you?"))});
    spoken.segments[0].speaker = QStringLiteral("Speaker 1");
    spoken.segments[1].speaker = QStringLiteral("Speaker 2");
    spoken.segments[2].speaker = QStringLiteral("Speaker 1");
    const TranscriptionTask task = doneTask(QStringLiteral("/media/call.wav"));
    store.append(task, std::make_shared<const Transcription>(spoken));
    PrivatePreference prefs;
    prefs.preference->setTextExportFormat(TextFormat::transcript);
    const auto model = openScreen(&store, nullptr, task.id, prefs.preference.get());
    ASSERT_TRUE(model->isLoaded());
    EXPECT_EQ(model->speakers(), (QStringList{"Speaker 1", "Speaker 2"}));
    const SegmentListModel *segments = model->segments();
    EXPECT_EQ(segments->data(segments->index(1), SegmentListModel::SpeakerRole).toString(),
              QStringLiteral("Speaker 2"));

    QSignalSpy loaded(model.get(), &DetailViewModel::loadedChanged);
    EXPECT_FALSE(model->renameSpeaker(QStringLiteral("Speaker 1"), QStringLiteral(" ")));
    ASSERT_TRUE(model->renameSpeaker(QStringLiteral("Speaker 1"), QStringLiteral("Dr. Schäfer")));
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(model->speakers(), (QStringList{"Dr. Schäfer", "Speaker 2"}));
    EXPECT_EQ(segments->data(segments->index(2), SegmentListModel::SpeakerRole).toString(),
              QStringLiteral("Dr. Schäfer"));
    EXPECT_EQ(model->transcriptText(),
              QStringLiteral("Dr. Schäfer: Hello.\n\nSpeaker 2: Hi.\n\nDr. Schäfer: How are you?"));
    EXPECT_EQ(store.transcription(task.id)->segments[0].speaker, QStringLiteral("Dr. Schäfer")) << "kept in the store";
    EXPECT_TRUE(store.isHeldInMemory(task.id)) << "until the library has it";
    EXPECT_TRUE(model->summary().endsWith(QStringLiteral(" · Edited")));
    model->editor()->undo();
    EXPECT_EQ(model->speakers(), (QStringList{"Speaker 1", "Speaker 2"})) << "one undoable step";
}
