#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AppGraph.h"
#include "AppInfo.h"
#include "ScreenSupport.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using State = TranscriptionTask::State;

namespace {

using namespace ScreenSupport;

// The application's window as it starts, with the generated speech model and
// a library that keeps what it does.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const QString models = folder->filePath(QStringLiteral("models"));
        QDir().mkpath(models);
        QFile::link(TestSupport::generatedModel(), QDir(models).filePath(QStringLiteral("ggml-base-q5_1.bin")));
        const QString vad = TestSupport::testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
        if (!vad.isEmpty())
            QFile::link(vad, QDir(models).filePath(QStringLiteral("ggml-silero-v5.1.2.bin")));
        qputenv("PARLUNE_MODELS_DIR", models.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", folder->filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", folder->filePath(QStringLiteral("data")).toLocal8Bit());
        AppInfo::setUpApplication();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    static void TearDownTestSuite() { delete folder; }

    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(TestSupport::generatedModel()))
            << "the build makes the test model (target test-models)";
        graph = std::make_unique<AppGraph>(AppGraph::realEngine(), AppGraph::realSessions(),
                                           LibraryDatabase::defaultPath());
        screen = &graph->screen;
        engine = std::make_unique<QQmlApplicationEngine>();
        window = loadMainWindow(*engine, screen);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        stack = items(window, QStringLiteral("stack")).value(0);
        ASSERT_NE(stack, nullptr);
    }

    void TearDown() override
    {
        engine.reset();
        graph.reset();
    }

    static inline QTemporaryDir *folder = nullptr;
    std::unique_ptr<AppGraph> graph;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    MainScreenModel *screen = nullptr;
    QQuickItem *stack = nullptr;
};

TEST_F(MainWindowTest, DroppedFileIsTranscribedWhileTheWindowKeepsDrawingAndOpensItsTranscription)
{
    ASSERT_FALSE(screen->queue()->hasEngineError()) << qPrintable(screen->queue()->engineErrorText());
    ASSERT_TRUE(screen->queue()->isMonitoring());
    QQuickItem *empty = items(window, QStringLiteral("emptyState")).value(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());

    // Speech at 22.05 kHz, so the file is converted before it runs.
    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("Greeting.wav"));
    ASSERT_TRUE(TestSupport::runTool(QStringLiteral("espeak-ng"),
                                     {QStringLiteral("-w"), speech,
                                      QStringLiteral("Hello, this is a test of the main window. The list keeps "
                                                     "drawing while the file is converted and transcribed.")}));

    // Every frame while the task converts and runs; a timer asks for them.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> frames;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&] { frames.append(clock.elapsed()); }, Qt::DirectConnection);
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, window, &QQuickWindow::update);
    redraw.start(16);

    QList<QString> states;
    QObject::connect(screen->tasks(), &QAbstractItemModel::dataChanged, window, [&] {
        if (screen->store()->count() == 1)
            states.append(screen->tasks()->index(0, 0).data(TaskListModel::StateRole).toString());
    });

    // The entry point the window's drop area calls.
    screen->dropFiles({QUrl::fromLocalFile(speech)});
    const qint64 started = clock.elapsed();
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return screen->store()->count() == 1 && screen->store()->tasks().first().state.is(State::Kind::done); },
        std::chrono::seconds(120)))
        << "states seen: " << qPrintable(QStringList(states).join(u' '));
    // The library keeps it, written on its own thread while the frames go on.
    ASSERT_TRUE(TestSupport::waitFor([&] { return graph->library.isStored(screen->store()->tasks().first().id); }));
    const qint64 finished = clock.elapsed();
    redraw.stop();

    EXPECT_TRUE(states.contains(QStringLiteral("queued")));
    EXPECT_TRUE(states.contains(QStringLiteral("progress")));
    EXPECT_FALSE(empty->isVisible());

    // The main thread never waited for the worker: frames kept coming.
    QList<qint64> during;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(during),
                 [&](qint64 t) { return t >= started && t <= finished; });
    ASSERT_GE(during.size(), 2) << "no frames while transcribing";
    qint64 longestGap = during.first() - started;
    for (qsizetype i = 1; i < during.size(); ++i)
        longestGap = std::max(longestGap, during[i] - during[i - 1]);
    longestGap = std::max(longestGap, finished - during.last());
    EXPECT_LT(longestGap, 500) << during.size() << " frames in " << (finished - started) << " ms";
    RecordProperty("frames", int(during.size()));
    RecordProperty("milliseconds", int(finished - started));
    RecordProperty("longestGap", int(longestGap));

    // The finished row opens the transcription on the navigation stack.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return allOpaque(window, QStringLiteral("taskRow")); }, std::chrono::seconds(5)));
    const QList<QQuickItem *> rows = items(window, QStringLiteral("taskRow"));
    ASSERT_EQ(rows.size(), 1);
    QQuickItem *row = rows.first();
    const QPoint center = row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, center);
    ASSERT_TRUE(TestSupport::waitFor([&] { return stack->property("depth").toInt() == 2; }, std::chrono::seconds(5)));
    auto *detail = stack->property("currentItem").value<QQuickItem *>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->property("taskId").toString(),
              screen->store()->tasks().first().id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(detail->property("fileName").toString(), QStringLiteral("Greeting"));
    EXPECT_EQ(detail->property("store").value<QObject *>(), screen->store());

    // The new screen's back button, without a title, returns to the list.
    QQuickItem *back = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            for (QQuickItem *button : items(window, QStringLiteral("backButton"))) {
                if (button->isVisible() && button->window())
                    back = button;
            }
            return back != nullptr;
        },
        std::chrono::seconds(5)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !stack->property("busy").toBool(); }, std::chrono::seconds(5)));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    ASSERT_TRUE(TestSupport::waitFor([&] { return stack->property("depth").toInt() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(items(window, QStringLiteral("taskRow")).size(), 1);
}

} // namespace
