#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

#include "AppGraph.h"
#include "AppInfo.h"
#include "ModelLibrary.h"
#include "ScreenSupport.h"
#include "TaskListModel.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

// An item by object name in the window's visual tree (popups included).
QQuickItem *item(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    collect(window->contentItem(), name, found);
    return found.value(0);
}

// Clicks an item the way a user does, once it shows.
bool click(QQuickWindow *window, const QString &name)
{
    // A frame first: layouts settle before it, and the click lands where the item is drawn.
    ScreenSupport::framesPass(window, 1);
    QQuickItem *target = nullptr;
    if (!TestSupport::waitFor([&] {
            target = item(window, name);
            return target && target->isVisible() && target->isEnabled() && target->width() > 0;
        }))
        return false;
    QTest::mouseClick(window, Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    return true;
}

// The application's window on a first start without any model: the catalogue
// points at a server on this machine that serves the generated speech model
// under two names and the real voice-activity model.
class ModelLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        qputenv("PARLUNE_MODELS_DIR", QFile::encodeName(folder->filePath(QStringLiteral("none"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder->filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
        AppInfo::setUpApplication();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    static void TearDownTestSuite()
    {
        qunsetenv(ModelCatalog::environmentVariable);
        delete folder;
    }

    void SetUp() override
    {
        const QString vadFile = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
        if (vadFile.isEmpty() || !QFile::exists(TestSupport::generatedModel()))
            GTEST_SKIP() << "needs the shared voice-activity model and the generated speech model";
        ASSERT_TRUE(server.isListening());
        const QByteArray speech = TestSupport::readFile(TestSupport::generatedModel());
        const QList<TestCatalogEntry> entries{
            {QStringLiteral("base-q5_1"), QStringLiteral("speech"), QStringLiteral("ggml-base-q5_1.bin"), speech},
            {QStringLiteral("tiny"), QStringLiteral("speech"), QStringLiteral("ggml-tiny.bin"), speech},
            {QStringLiteral("silero-v5.1.2"), QStringLiteral("vad"), QStringLiteral("ggml-silero-v5.1.2.bin"),
             TestSupport::readFile(vadFile)},
        };
        // Every test starts from nothing, as on a first start.
        QDir(folder->filePath(QStringLiteral("data"))).removeRecursively();
        Preference::shared().setSpeechModel(QString::fromLatin1(Preference::defaultSpeechModel));
        Preference::shared().setProcessor(QString::fromLatin1(Preference::defaultProcessor));
        for (const TestCatalogEntry &entry : entries)
            server.setRoute("/" + entry.file.toUtf8(), {.body = entry.body});
        const QString catalog = folder->filePath(QStringLiteral("catalog.json"));
        TestSupport::writeFile(catalog, testCatalogJson(server, entries));
        qputenv(ModelCatalog::environmentVariable, QFile::encodeName(catalog));

        graph = std::make_unique<AppGraph>(AppGraph::realEngine(), AppGraph::realSessions());
        screen = &graph->screen;
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine, screen);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        tester = std::make_unique<QAbstractItemModelTester>(screen->models(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    QString downloaded(const char *file) const
    {
        return folder->filePath(QStringLiteral("data/Parlune/models/") + QLatin1String(file));
    }
    // The engine has finished (re)loading: running, or saying why not.
    bool engineSettled() const
    {
        return TestSupport::waitFor([this] { return !screen->queue()->isEngineLoading(); }, std::chrono::seconds(60));
    }

    void TearDown() override
    {
        tester.reset();
        engine.reset();
        graph.reset();
    }

    static inline QTemporaryDir *folder = nullptr;
    TestHttpServer server;
    std::unique_ptr<AppGraph> graph;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    MainScreenModel *screen = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(ModelLibraryTest, theBannerDownloadsTheMissingModelAndTheSettingsSwitchToAnother)
{
    ModelLibrary *models = screen->models();
    TranscriptionQueue *queue = screen->queue();
    ASSERT_TRUE(queue->hasEngineError());
    EXPECT_EQ(models->missingFile(), QStringLiteral("ggml-base-q5_1.bin"));
    QQuickItem *message = item(window, QStringLiteral("engineErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().contains(QStringLiteral("ggml-base-q5_1.bin")));
    QQuickItem *downloadButton = item(window, QStringLiteral("downloadModelButton"));
    ASSERT_NE(downloadButton, nullptr);
    EXPECT_EQ(
        downloadButton->property("text").toString(),
        QStringLiteral("Download (%1)").arg(ModelCatalog::sizeText(QFileInfo(TestSupport::generatedModel()).size())));
    EXPECT_NE(item(window, QStringLiteral("chooseModelFileButton")), nullptr);

    // The banner's download brings the speech model with the voice-activity
    // model, and the engine starts without a restart.
    QSignalSpy progress(models, &ModelLibrary::progressChanged);
    QSignalSpy reloaded(queue, &TranscriptionQueue::engineReloaded);
    ASSERT_TRUE(click(window, QStringLiteral("downloadModelButton")));
    ASSERT_TRUE(reloaded.wait(60000)) << qPrintable(models->errorText());
    EXPECT_TRUE(reloaded.first().first().toBool()) << qPrintable(queue->engineErrorText());
    EXPECT_FALSE(queue->hasEngineError());
    EXPECT_TRUE(queue->transcriptionController());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(QFile::exists(downloaded("ggml-base-q5_1.bin")));
    EXPECT_TRUE(QFile::exists(downloaded("ggml-silero-v5.1.2.bin")));
    EXPECT_TRUE(models->missingFile().isEmpty());
    EXPECT_FALSE(item(window, QStringLiteral("engineBanner"))->isVisible());

    // The settings' chooser downloads another model; the one in use stays.
    QMetaObject::invokeMethod(window->property("settingsSheet").value<QObject *>(), "open");
    ASSERT_TRUE(click(window, QStringLiteral("downloadModelButton_tiny")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !models->isDownloading(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(QFile::exists(downloaded("ggml-tiny.bin"))) << qPrintable(models->errorText());
    EXPECT_EQ(Preference::shared().speechModel(), QStringLiteral("base-q5_1"));
    EXPECT_EQ(reloaded.size(), 1);

    // Choosing it stores the choice and loads it for the next task.
    ASSERT_TRUE(click(window, QStringLiteral("useModelButton_tiny")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return reloaded.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(reloaded.last().first().toBool()) << qPrintable(queue->engineErrorText());
    EXPECT_EQ(Preference::shared().speechModel(), QStringLiteral("tiny"));
    EXPECT_EQ(Preference::shared().store().value(QLatin1String(Preference::speechModelKey)).toString(),
              QStringLiteral("tiny"));
    EXPECT_EQ(models->chosenName(), QStringLiteral("tiny"));

    // The model no longer in use can go.
    ASSERT_TRUE(click(window, QStringLiteral("removeModelButton_base-q5_1")));
    EXPECT_FALSE(QFile::exists(downloaded("ggml-base-q5_1.bin")));
    EXPECT_TRUE(engineSettled());
    EXPECT_FALSE(queue->hasEngineError());
}

// An installed model says the size of its file, which need not be the
// catalogue's; one to download says the catalogue's.
TEST_F(ModelLibraryTest, theChooserShowsTheSizesOfTheFilesThere)
{
    ModelLibrary *models = screen->models();
    const auto sizeOf = [&](const QString &name) {
        for (int row = 0; row < models->rowCount(); ++row) {
            const QModelIndex index = models->index(row);
            if (index.data(ModelLibrary::NameRole).toString() == name)
                return index.data(ModelLibrary::SizeTextRole).toString();
        }
        return QString();
    };
    const qint64 catalogued = QFileInfo(TestSupport::generatedModel()).size();
    EXPECT_EQ(sizeOf(QStringLiteral("tiny")), ModelCatalog::sizeText(catalogued));

    const QString placed = downloaded("ggml-tiny.bin");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(placed).path()));
    TestSupport::writeFile(placed, QByteArray(300'000, 'x'));
    EXPECT_EQ(sizeOf(QStringLiteral("tiny")), ModelCatalog::sizeText(300'000));
    EXPECT_NE(ModelCatalog::sizeText(300'000), ModelCatalog::sizeText(catalogued));
    EXPECT_EQ(sizeOf(QStringLiteral("base-q5_1")), ModelCatalog::sizeText(catalogued));

    // The rows stand in columns: names at one edge, buttons at the other,
    // whatever the button (Download, Remove, none for the one in use).
    QMetaObject::invokeMethod(window->property("settingsSheet").value<QObject *>(), "open");
    QList<qreal> nameEdges;
    QList<qreal> buttonEdges;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            nameEdges.clear();
            buttonEdges.clear();
            for (const QString name : {u"tiny"_qs, u"base-q5_1"_qs}) {
                QQuickItem *label = item(window, QStringLiteral("modelName_") + name);
                QQuickItem *download = item(window, QStringLiteral("downloadModelButton_") + name);
                QQuickItem *remove = item(window, QStringLiteral("removeModelButton_") + name);
                if (!label || !download || !remove || !label->isVisible())
                    return false;
                nameEdges.append(label->mapToScene(QPointF()).x());
                QQuickItem *button = download->isVisible() ? download : remove;
                if (button->isVisible())
                    buttonEdges.append(button->mapToScene(QPointF(button->width(), 0)).x());
            }
            return true;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(nameEdges.value(0), nameEdges.value(1));
    ASSERT_EQ(buttonEdges.size(), 2) << "tiny can be removed, base-q5_1 downloaded";
    EXPECT_EQ(buttonEdges.value(0), buttonEdges.value(1));
    QQuickItem *remove = item(window, QStringLiteral("removeModelButton_tiny"));
    QQuickItem *download = item(window, QStringLiteral("downloadModelButton_base-q5_1"));
    EXPECT_EQ(remove->width(), download->width());
}

TEST_F(ModelLibraryTest, theProcessorChoiceListsTheDevicesAndStartsTheEngineAgainOnOne)
{
    ModelLibrary *models = screen->models();
    TranscriptionQueue *queue = screen->queue();
    ASSERT_TRUE(engineSettled());
    QStringList expected{QStringLiteral("auto"), QStringLiteral("cpu")};
    for (const ComputeDevice &device : WhisperContext::devices()) {
        if (device.isGpu())
            expected.append(device.name);
    }
    EXPECT_EQ(models->processorChoices(), expected) << "the engine looked for devices even without its model";
    EXPECT_EQ(models->processorTexts().mid(0, 2), (QStringList{QStringLiteral("Automatic"), QStringLiteral("CPU")}));
    EXPECT_EQ(models->processorIndex(), 0);

    QMetaObject::invokeMethod(window->property("settingsSheet").value<QObject *>(), "open");
    QQuickItem *choice = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        choice = item(window, QStringLiteral("processorChoice"));
        return choice && choice->isVisible();
    }));
    EXPECT_EQ(choice->property("count").toInt(), expected.size());
    EXPECT_EQ(choice->property("currentIndex").toInt(), 0);

    QSignalSpy reloaded(queue, &TranscriptionQueue::engineReloaded);
    models->chooseProcessor(QStringLiteral("cpu"));
    ASSERT_TRUE(reloaded.wait(60000));
    EXPECT_EQ(Preference::shared().processor(), QStringLiteral("cpu"));
    EXPECT_EQ(Preference::shared().store().value(QLatin1String(Preference::processorKey)).toString(),
              QStringLiteral("cpu"));
    EXPECT_EQ(models->processorIndex(), 1);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 1);

    // A device that is not offered changes nothing.
    models->chooseProcessor(QStringLiteral("Vulkan42"));
    EXPECT_EQ(Preference::shared().processor(), QStringLiteral("cpu"));
    EXPECT_EQ(reloaded.size(), 1);
}

TEST_F(ModelLibraryTest, aCancelledDownloadLeavesNothingAndOffersItAgain)
{
    ModelLibrary *models = screen->models();
    server.route("/ggml-base-q5_1.bin").holdAfter = 64 * 1024;
    ASSERT_TRUE(click(window, QStringLiteral("downloadModelButton")));
    QQuickItem *progressText = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        progressText = item(window, QStringLiteral("modelDownloadProgressText"));
        return progressText && progressText->isVisible()
               && progressText->property("text").toString().startsWith(QStringLiteral("64 kB of "));
    })) << "the bytes that came show while the server pauses";

    ASSERT_TRUE(click(window, QStringLiteral("cancelModelDownloadButton")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !models->isDownloading(); }));
    server.release();
    EXPECT_TRUE(
        QDir(folder->filePath(QStringLiteral("data/Parlune/models"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(models->errorText().isEmpty()) << qPrintable(models->errorText());
    EXPECT_TRUE(screen->queue()->hasEngineError());
    EXPECT_TRUE(TestSupport::waitFor([&] { return item(window, QStringLiteral("downloadModelButton"))->isVisible(); }));
}

// The first run without dead ends: a file added before any model fails;
// choosing the voice-activity file as the speech model says what that file
// is, keeps the banner's ways out and is not stored; the download then brings
// a model, and the failed task runs by itself. Settings then name the file in
// use, and say when detection is off for want of its model.
TEST_F(ModelLibraryTest, theFirstRunLeadsFromAFailedTaskAndAWrongFileToATranscription)
{
    ModelLibrary *models = screen->models();
    TranscriptionQueue *queue = screen->queue();
    ASSERT_TRUE(queue->hasEngineError());
    const QString recording = folder->filePath(QStringLiteral("quiet.wav"));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                     {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                      QStringLiteral("-c"), QStringLiteral("1"), recording, QStringLiteral("trim"),
                                      QStringLiteral("0"), QStringLiteral("1")}));
    screen->dropFiles({QUrl::fromLocalFile(recording)});
    TaskStore *store = screen->store();
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return store->count() == 1 && store->tasks().first().state.is(TranscriptionTask::State::Kind::error); }));
    const QUuid taskId = store->tasks().first().id;
    EXPECT_TRUE(screen->tasks()->index(0).data(TaskListModel::CanRetryRole).toBool()) << "its menu offers Retry";

    QSignalSpy reloaded(queue, &TranscriptionQueue::engineReloaded);
    const QString vadFile = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
    QMetaObject::invokeMethod(models, "chooseFile", Q_ARG(QUrl, QUrl::fromLocalFile(vadFile)));
    // The trial, then the earlier choice again.
    ASSERT_TRUE(TestSupport::waitFor([&] { return reloaded.size() == 2; }, std::chrono::seconds(60)));
    ASSERT_TRUE(engineSettled());
    EXPECT_FALSE(reloaded.first().first().toBool());
    EXPECT_TRUE(models->errorText().contains(QStringLiteral("it is a voice-activity model, not a speech model")))
        << qPrintable(models->errorText());
    EXPECT_TRUE(models->errorText().contains(QStringLiteral("ggml-silero-v5.1.2.bin")));
    EXPECT_EQ(Preference::shared().speechModel(), QString::fromLatin1(Preference::defaultSpeechModel));
    EXPECT_FALSE(Preference::shared()
                     .store()
                     .value(QLatin1String(Preference::speechModelKey))
                     .toString()
                     .contains(QStringLiteral("silero")))
        << "a file that does not load is not kept for the next start";
    ScreenSupport::framesPass(window, 1);
    EXPECT_TRUE(item(window, QStringLiteral("engineBannerButtons"))->isVisible());
    EXPECT_TRUE(item(window, QStringLiteral("chooseModelFileButton"))->isVisible());
    EXPECT_TRUE(item(window, QStringLiteral("downloadModelButton"))->isVisible());
    EXPECT_TRUE(item(window, QStringLiteral("modelErrorMessage"))->isVisible());
    EXPECT_TRUE(models->fileInUse().isEmpty());

    // The download brings the model; the failed task runs without being asked.
    ASSERT_TRUE(click(window, QStringLiteral("downloadModelButton")));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return store->task(taskId)->state.is(TranscriptionTask::State::Kind::done); }, std::chrono::seconds(60)))
        << qPrintable(store->task(taskId)->state.message());
    EXPECT_FALSE(screen->tasks()->index(0).data(TaskListModel::CanRetryRole).toBool());

    QMetaObject::invokeMethod(window->property("settingsSheet").value<QObject *>(), "open");
    ScreenSupport::framesPass(window, 1);
    EXPECT_EQ(models->fileInUse(), downloaded("ggml-base-q5_1.bin"));
    QQuickItem *inUse = item(window, QStringLiteral("modelFileInUse"));
    ASSERT_NE(inUse, nullptr);
    EXPECT_TRUE(inUse->isVisible());
    EXPECT_EQ(inUse->property("text").toString(), QStringLiteral("In use: ") + downloaded("ggml-base-q5_1.bin"));
    EXPECT_FALSE(models->isVoiceActivityMissing());
    EXPECT_FALSE(item(window, QStringLiteral("voiceActivityOffNote"))->isVisible());

    // Without the voice-activity model the engine runs on, and the settings say so.
    ASSERT_TRUE(QFile::remove(downloaded("ggml-silero-v5.1.2.bin")));
    const qsizetype before = reloaded.size();
    QMetaObject::invokeMethod(models, "chooseFile", Q_ARG(QUrl, QUrl::fromLocalFile(downloaded("ggml-base-q5_1.bin"))));
    ASSERT_TRUE(TestSupport::waitFor([&] { return reloaded.size() == before + 1; }, std::chrono::seconds(60)));
    ASSERT_TRUE(engineSettled());
    EXPECT_TRUE(models->isVoiceActivityMissing());
    ScreenSupport::framesPass(window, 1);
    QQuickItem *note = item(window, QStringLiteral("voiceActivityOffNote"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->property("text").toString().contains(QStringLiteral("ggml-silero-v5.1.2.bin")));
}
