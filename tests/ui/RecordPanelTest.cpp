/*
 * Drives the application's main window with key presses and clicks, and checks that the record
 * panel, the record button and the settings sheet follow a RecorderModel. The fixture builds the
 * settings, then the graph with its store and queue, then the recorder over both, and gives the
 * recorder to the screen before the QML loads. Sound comes from a test server fed with synthesized
 * speech; results are read from item properties and from the recorder. Much of this finishes later
 * through the event loop, so the tests poll or spy on signals instead of checking right after an
 * action.
 */
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

#include "AppGraph.h"
#include "AppInfo.h"
#include "RecorderModel.h"
#include "ScreenSupport.h"
#include "engine/WhisperContext.h"
#include "model/Preference.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

// Refers to the statically linked QML plugin so that the linker keeps it; without the reference
// its types could be missing at run time.
Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using namespace std::chrono_literals;
using namespace ScreenSupport;

namespace {

// The application's window over a test server, the random test model and
// the Silero model, settings and recordings in a scratch folder.
class RecordPanelTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the first engine exists. Qt Quick Controls takes its style before the
        // first controls are loaded, so setting it in SetUp() would be too late for later tests.
        AppInfo::setUpApplication();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    void SetUp() override
    {
        // A skip or a failed assertion here leaves SetUp() at once and the test body does not run,
        // but TearDown() still does, with the members built so far.
        if (!server.isRunning())
            GTEST_SKIP() << server.problem().toStdString();
        if (!TestSupport::sileroModel())
            GTEST_SKIP() << "the Silero model is not in the test data";
        // The graph and the recorder both get this object as a raw pointer, so it has to be made
        // before them and live longer.
        preference = std::make_unique<Preference>(
            std::make_shared<SettingsStore>(dir.filePath(QStringLiteral("settings.ini"))), QString());
        preference->store().setValue(QLatin1String(RecorderModel::folderKey), dir.filePath(QStringLiteral("rec")));
        graph = std::make_unique<AppGraph>(
            [] {
                // The speech model is random, so its words mean nothing: the tests count lines and
                // never compare transcribed text.
                ModelResources models;
                models.speechModel = TestSupport::generatedModel();
                models.vadModel = TestSupport::sileroModel();
                auto controller = std::make_shared<TranscriptionController>(models);
                controller->whisperContext()->setThreadCount(1);
                return controller;
            },
            AppGraph::realSessions(), QString(), preference.get());
        // Holds raw pointers into the graph, which must therefore outlive the recorder.
        recorder = std::make_unique<RecorderModel>(&graph->store, &graph->queue, preference.get());
        // The spy's wait() accepts only a signal that arrives while it is waiting, so this relies
        // on the answer coming through the event loop and not from within refreshInputs().
        QSignalSpy listed(recorder.get(), &RecorderModel::inputsChanged);
        recorder->refreshInputs();
        ASSERT_TRUE(listed.wait(10000));
        // Set before the window loads, so the bindings find a recorder with its inputs listed when
        // they are first evaluated.
        graph->screen.setRecorder(recorder.get());
        window = loadMainWindow(engine, &graph->screen);
        ASSERT_NE(window, nullptr);
        window->resize(1024, 768);
        window->requestActivate();
        // The focus checks need an active window: in an inactive one no item gets active focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        // The window goes first, while the recorder and the graph its QML uses still exist; then
        // the recorder, while its queue exists; the queue is shut down last. After a skipped
        // SetUp() the window is null, which delete accepts, and the graph is checked.
        delete window;
        recorder.reset();
        if (graph)
            graph->queue.shutDown();
    }

    QObject *panel() const { return object(window, QStringLiteral("recordPanel")); }
    // Looks the item up again on each call. The tests take null to mean that the item is not on
    // screen.
    QQuickItem *named(const QString &name) const { return shown(window, name); }

    // Members are destroyed from the bottom up: the engine goes before the graph, the graph before
    // the preference, and the scratch folder and the server last.
    TestPulseServer server;
    QTemporaryDir dir;
    std::unique_ptr<Preference> preference;
    std::unique_ptr<AppGraph> graph;
    std::unique_ptr<RecorderModel> recorder;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(RecordPanelTest, recordsFromThePanelAndAddsTheRecordingToTheList)
{
    // Ctrl+R opens the panel, with the inputs and the language.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(panel());
    // A Qt popup reports opened only when its enter transition has ended, so the property is
    // polled.
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel()->property("opened").toBool(); }, 5s));
    QQuickItem *inputChoice = named(QStringLiteral("inputChoice"));
    ASSERT_TRUE(inputChoice);
    EXPECT_TRUE(inputChoice->property("displayText").toString().contains(QLatin1String("FIFO")));
    ASSERT_TRUE(named(QStringLiteral("recordLanguageChoice")));

    QQuickItem *start = named(QStringLiteral("startRecording"));
    ASSERT_TRUE(start);
    click(window, start);
    ASSERT_TRUE(recorder->isRecording()) << recorder->message().toStdString();
    // isRecording() is already true while the input is being opened. Speech fed before isOpening()
    // clears would be lost.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !recorder->isOpening(); }, 10s));
    std::vector<float> fed = TestPulseServer::speech(QStringLiteral("Spoken into the panel."), 0.3);
    // One second of silence at 16,000 samples a second, so the speech is followed by a pause.
    fed.insert(fed.end(), 16000, 0.0f);
    server.feed(fed);

    // While recording: the indicator, the time, the level and the lines.
    ASSERT_TRUE(TestSupport::waitFor([&] { return named(QStringLiteral("recordingIndicator")) != nullptr; }, 5s));
    QQuickItem *meter = named(QStringLiteral("levelMeter"));
    ASSERT_TRUE(meter);
    EXPECT_TRUE(TestSupport::waitFor([&] { return meter->property("value").toDouble() > 0; }, 10s))
        << "the level shows the speech";
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            // Looked up in each poll, because the list need not be there before the first line.
            QQuickItem *lines = named(QStringLiteral("liveLines"));
            return lines && lines->property("count").toInt() > 0;
        },
        30s));
    EXPECT_NE(named(QStringLiteral("elapsedLabel"))->property("text").toString(), QStringLiteral("00:00"));
    EXPECT_FALSE(named(QStringLiteral("startRecording")));
    // Escape does not close a running recording's panel (it does otherwise).
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(panel()->property("opened").toBool());

    QQuickItem *pause = named(QStringLiteral("pauseRecording"));
    ASSERT_TRUE(pause);
    click(window, pause);
    EXPECT_TRUE(recorder->isPaused());
    // One button serves both ways: the same item now reads Resume, and the second click undoes the
    // first.
    EXPECT_EQ(pause->property("text").toString(), QStringLiteral("Resume"));
    click(window, pause);
    EXPECT_FALSE(recorder->isPaused());

    // Waits until the server has passed on the whole feed, so stopping does not cut it short. The
    // spy is made before the click that leads to its signal.
    server.waitFed();
    QSignalSpy added(recorder.get(), &RecorderModel::recordingAdded);
    click(window, named(QStringLiteral("stopRecording")));
    ASSERT_TRUE(added.wait(60000));
    // The list shows the recording as a finished row; the panel can start again.
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            const QList<QQuickItem *> rows = items(window, QStringLiteral("taskRow"));
            // Matches the start of the name alone, since the rest varies, as in "Recording
            // 2027-01-01 10-00-00.flac".
            return rows.size() == 1
                   && rows.first()->property("text").toString().startsWith(QLatin1String("Recording "));
        },
        10s));
    EXPECT_TRUE(TestSupport::waitFor([&] { return named(QStringLiteral("startRecording")) != nullptr; }, 5s));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !panel()->property("opened").toBool(); }, 5s));
}

TEST_F(RecordPanelTest, theRecordButtonOpensThePanelAndQuitAsksWhileRecording)
{
    QQuickItem *button = named(QStringLiteral("recordButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isEnabled());
    click(window, button);
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel()->property("opened").toBool(); }, 5s));
    EXPECT_TRUE(graph->screen.quitQuestion().isEmpty());
    // Started on the model and not through the panel: the quit question must follow the recorder's
    // state, and must be there as soon as start() returns, even if the input is still opening.
    recorder->start();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_FALSE(graph->screen.quitQuestion().isEmpty());
    // Ends the recording directly, so none is running when TearDown() begins.
    recorder->shutDown();
}

TEST_F(RecordPanelTest, tabReachesRecordBetweenTheImportButtonAndSettings)
{
    QQuickItem *importButton = named(QStringLiteral("importButton"));
    QQuickItem *record = named(QStringLiteral("recordButton"));
    QQuickItem *settings = named(QStringLiteral("settingsButton"));
    ASSERT_TRUE(importButton && record && settings);
    ASSERT_TRUE(record->isEnabled());
    // One key press between two neighbours. Each step sets its own starting focus, so a failed
    // step does not upset the next.
    struct Step {
        const char *press;
        QQuickItem *from;
        Qt::Key key;
        QQuickItem *to;
    };
    const Step steps[] = {
        {"Tab from the import button", importButton, Qt::Key_Tab, record},
        {"Tab from Record", record, Qt::Key_Tab, settings},
        {"Shift+Tab from settings", settings, Qt::Key_Backtab, record},
        {"Shift+Tab from Record", record, Qt::Key_Backtab, importButton},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.press);
        step.from->forceActiveFocus(Qt::TabFocusReason);
        // Qt delivers Shift+Tab as the Backtab key with the Shift modifier, so both are sent.
        QTest::keyClick(window, step.key, step.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        // Visual focus is stricter than focus: a control has it only when the focus came by
        // keyboard, which is why the steps also use the Tab focus reason.
        EXPECT_TRUE(hasVisualFocus(step.to)) << step.to->objectName().toStdString();
    }
    // Return on the focused button opens the panel.
    record->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(TestSupport::waitFor([&] { return panel()->property("opened").toBool(); }, 5s));
}

TEST_F(RecordPanelTest, settingsShowAndChangeTheRecordingsFolder)
{
    // The sheet is known here only as a QObject, so its QML method is called by name.
    QMetaObject::invokeMethod(window->property("settingsSheet").value<QObject *>(), "open");
    QQuickItem *label = nullptr;
    // The assignment inside the condition is meant: polling ends when the item is found, and the
    // pointer is kept for later.
    ASSERT_TRUE(TestSupport::waitFor([&] { return (label = named(QStringLiteral("recordingsFolderLabel"))); }, 5s));
    EXPECT_TRUE(label->property("text").toString().contains(recorder->recordingsFolder()));

    // The name ends in the single ellipsis character, not in three dots.
    QQuickItem *choose = named(QStringLiteral("settingsButton_Choose Folder…"));
    ASSERT_TRUE(choose);
    click(window, choose);
    QObject *dialog = object(window, QStringLiteral("recordingsFolderDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->property("visible").toBool(); }, 5s));
    const QString chosen = dir.filePath(QStringLiteral("Talks"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Stands in for a user's choice in the dialog. The folder is set before accept(), whose
    // handling reads it.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(chosen));
    QMetaObject::invokeMethod(dialog, "accept");

    // QDir compares folders and not their spelling, so a trailing slash makes no difference.
    EXPECT_TRUE(TestSupport::waitFor([&] { return QDir(recorder->recordingsFolder()) == QDir(chosen); }, 5s));
    EXPECT_TRUE(TestSupport::waitFor([&] { return label->property("text").toString().contains(chosen); }, 5s));
    QQuickItem *useDefault = nullptr;
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return (useDefault = named(QStringLiteral("settingsButton_Use Default"))); }, 5s));
    click(window, useDefault);
    EXPECT_FALSE(recorder->isRecordingsFolderChosen());
}

TEST_F(RecordPanelTest, withoutAnInputRecordIsDisabledAndSaysWhy)
{
    // SetUp() has already listed working inputs, so this takes them away from a live recorder: the
    // next refresh connects to a socket that does not exist.
    qputenv("PULSE_SERVER", "unix:/nonexistent/parlune-test/native");
    QSignalSpy listed(recorder.get(), &RecorderModel::inputsChanged);
    recorder->refreshInputs();
    ASSERT_TRUE(listed.wait(10000));
    QQuickItem *button = named(QStringLiteral("recordButton"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    // Reads the attached tooltip text directly, so no hovering is needed.
    EXPECT_FALSE(attached(button, "ToolTip.text").toString().isEmpty());
    // The shortcut opens the panel, which says why and cannot start.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel()->property("opened").toBool(); }, 5s));
    // Opening asks the server again; wait for the answer.
    ASSERT_TRUE(listed.wait(10000));
    QQuickItem *reason = named(QStringLiteral("unavailableReason"));
    ASSERT_TRUE(reason);
    EXPECT_FALSE(reason->property("text").toString().isEmpty());
    // The start button stays visible but disabled, unlike during a recording, when it is gone.
    EXPECT_FALSE(named(QStringLiteral("startRecording"))->isEnabled());
}
