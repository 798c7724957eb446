#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "AppGraph.h"
#include "AppInfo.h"
#include "ScreenSupport.h"
#include "model/TerminationSignals.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using namespace std::chrono_literals;
using namespace ScreenSupport;
using State = TranscriptionTask::State;

namespace {

// A session that does what its file's name says: "done…" finishes with a
// transcription, "fail…" fails, anything else runs until it is stopped.
class NamedSession : public TranscriptionWorkExecutor {
public:
    void run(const TranscriptionTask &task, const SourceAudio &sourceAudio, const DelegateLink &link) override
    {
        TranscriptionTask reported = task;
        reported.state = State::progress(0.3);
        link.update(reported);
        const QString name = task.fileName();
        if (name.startsWith(QLatin1String("done"))) {
            Transcription transcription = TestSupport::transcription(
                {TestSupport::segment(0, 0, 150, QStringLiteral(" Kept across the restart.")),
                 TestSupport::segment(1, 150, 420, QStringLiteral(" Zweite Zeile, mit Umlauten: äöü."))},
                name);
            transcription.id = task.id;
            transcription.sourceAudio = sourceAudio;
            Token token;
            token.id = 50364;
            token.text = QStringLiteral("[_BEG_]");
            token.data = TokenData{50364, 50364, 0.98f, -0.02f, 0.98f, 0.99f, -1, -1, 0};
            transcription.segments[0].tokens = {token};
            reported.state = State::done();
            link.finished(reported, std::move(transcription));
            return;
        }
        if (name.startsWith(QLatin1String("fail"))) {
            reported.state = State::error(QStringLiteral("Damaged or unreadable"));
            link.update(reported);
            return;
        }
        while (!link.isTaskCanceled(reported))
            std::this_thread::sleep_for(5ms);
        reported.state = State::canceled();
        link.update(reported);
    }
};

// The application's objects over a library in a folder of the test's own,
// with sessions that do as their files' names say, and the window over them.
class Application {
public:
    explicit Application(const QString &library)
        : graph(
            AppGraph::realEngine(), [](const auto &) { return std::make_unique<NamedSession>(); }, library)
    {
        window = loadMainWindow(engine, &graph.screen);
        if (window) {
            window->requestActivate();
            if (!QTest::qWaitForWindowActive(window))
                ADD_FAILURE() << "the window did not become active";
        }
    }
    ~Application()
    {
        // As the program ends: the run stops and its worker is joined, the
        // window goes, and the library last, once its writes have landed.
        graph.screen.shutDown();
        delete window;
    }

    QStringList rows() const
    {
        QStringList names;
        for (const TranscriptionTask &task : graph.store.tasks())
            names.append(task.fileName());
        return names;
    }
    std::optional<TranscriptionTask> task(const QString &name) const
    {
        for (const TranscriptionTask &task : graph.store.tasks()) {
            if (task.fileName() == name)
                return task;
        }
        return std::nullopt;
    }

    QQmlApplicationEngine engine;
    AppGraph graph;
    QQuickWindow *window = nullptr;
};

class RestartTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
        qputenv("PARLUNE_MODELS_DIR", QFile::encodeName(folder->filePath(QStringLiteral("models"))));
        QDir().mkpath(folder->filePath(QStringLiteral("models")));
        QFile::link(TestSupport::generatedModel(), folder->filePath(QStringLiteral("models/ggml-base-q5_1.bin")));
        AppInfo::setUpApplication();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    static void TearDownTestSuite() { delete folder; }

    // A session with a task in every state, as the program leaves them.
    void run(Application &app)
    {
        for (const QString &name :
             {QStringLiteral("done.wav"), QStringLiteral("fail.wav"), QStringLiteral("cancelled.wav"),
              QStringLiteral("running.wav"), QStringLiteral("waiting.wav")})
            app.graph.store.append(TestSupport::task(name));
        app.graph.queue.startMonitoring();
        QList<QUuid> ids;
        for (const TranscriptionTask &task : app.graph.store.tasks())
            ids.append(task.id);
        app.graph.queue.transcribe(ids, SourceAudio::autoDetect());
        app.graph.queue.cancel(app.task(QStringLiteral("cancelled.wav"))->id);
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return app.task(QStringLiteral("running.wav"))->state.is(State::Kind::progress)
                   && app.graph.library.isStored(app.task(QStringLiteral("done.wav"))->id);
        }));
        // Stored, the store no longer holds it: as the file has it now. The
        // task's row may land before its transcription (a busy machine).
        const QUuid done = app.task(QStringLiteral("done.wav"))->id;
        std::optional<Transcription> stored;
        ASSERT_TRUE(TestSupport::waitFor([&] {
            stored = LibraryDatabase(library).transcription(done);
            return stored.has_value();
        }));
        json = TranscriptionJson::encode(*stored);
        EXPECT_TRUE(json.contains("Umlauten"));
    }

    // Every task came back in its state, the finished one byte for byte.
    void expectRestored(Application &app)
    {
        ASSERT_TRUE(TestSupport::waitFor([&] { return app.graph.library.isLoaded() && app.graph.store.count() == 5; }));
        EXPECT_EQ(app.rows(),
                  (QStringList{QStringLiteral("done.wav"), QStringLiteral("fail.wav"), QStringLiteral("cancelled.wav"),
                               QStringLiteral("running.wav"), QStringLiteral("waiting.wav")}));
        EXPECT_TRUE(app.task(QStringLiteral("done.wav"))->state.is(State::Kind::done));
        EXPECT_EQ(app.task(QStringLiteral("fail.wav"))->state, State::error(QStringLiteral("Damaged or unreadable")));
        EXPECT_TRUE(app.task(QStringLiteral("cancelled.wav"))->state.is(State::Kind::canceled));
        for (const QString &name : {QStringLiteral("running.wav"), QStringLiteral("waiting.wav")}) {
            EXPECT_TRUE(app.task(name)->state.is(State::Kind::notStarted)) << qPrintable(name);
            EXPECT_TRUE(app.task(name)->interrupted) << qPrintable(name);
        }
        // The rows say so, and offer Transcribe.
        ASSERT_TRUE(TestSupport::waitFor([&] { return items(app.window, QStringLiteral("taskRow")).size() == 5; }));
        for (QQuickItem *row : items(app.window, QStringLiteral("taskRow"))) {
            if (!row->property("text").toString().contains(QLatin1String("ing.wav")))
                continue;
            QList<QQuickItem *> found;
            collect(
                row, [](QQuickItem *item) { return item->objectName() == QLatin1String("detailLabel"); }, found);
            ASSERT_FALSE(found.isEmpty());
            EXPECT_TRUE(found.first()->property("text").toString().endsWith(QStringLiteral("Interrupted")))
                << qPrintable(found.first()->property("text").toString());
            found.clear();
            collect(
                row, [](QQuickItem *item) { return item->objectName() == QLatin1String("transcribeButton"); }, found);
            EXPECT_FALSE(found.isEmpty()) << "an interrupted task can be transcribed again";
        }
        // The finished one opens, read back from the library as it was.
        for (QQuickItem *row : items(app.window, QStringLiteral("taskRow"))) {
            if (row->property("text").toString() == QLatin1String("done.wav")) {
                row->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(app.window, Qt::Key_Return);
            }
        }
        auto *stack = items(app.window, QStringLiteral("stack")).value(0);
        ASSERT_TRUE(TestSupport::waitFor([&] { return stack->property("depth").toInt() == 2; }, 5s));
        auto *page = stack->property("currentItem").value<QQuickItem *>();
        auto *detail = page ? page->findChild<QObject *>(QStringLiteral("detail")) : nullptr;
        ASSERT_NE(detail, nullptr);
        ASSERT_TRUE(TestSupport::waitFor([&] { return detail->property("isLoaded").toBool(); }, 10s));
        // The screen holds what it shows.
        const auto shown = app.graph.store.transcription(app.task(QStringLiteral("done.wav"))->id);
        ASSERT_TRUE(shown);
        EXPECT_EQ(TranscriptionJson::encode(*shown), json);
        EXPECT_TRUE(detail->property("summary").toString().startsWith(QStringLiteral("00:04 · 9 words")))
            << qPrintable(detail->property("summary").toString());
    }

    static inline QTemporaryDir *folder = nullptr;
    QTemporaryDir data;
    QString library = data.filePath(QStringLiteral("Parlune/library.sqlite"));
    QByteArray json;
};

} // namespace

// Ctrl+Q while transcriptions run asks first; quitting then ends them as
// interrupted, and the next start lists everything as it was.
TEST_F(RestartTest, CtrlQAsksThenTheNextStartListsEveryTaskAsItWas)
{
    {
        Application app(library);
        ASSERT_NE(app.window, nullptr);
        run(app);
        QObject::disconnect(&app.engine, &QQmlEngine::quit, qApp, nullptr);
        QSignalSpy quit(&app.engine, &QQmlApplicationEngine::quit);
        QTest::keyClick(app.window, Qt::Key_Q, Qt::ControlModifier);
        QObject *dialog = object(app.window, QStringLiteral("quitDialog"));
        ASSERT_TRUE(dialog && TestSupport::waitFor([&] { return dialog->property("opened").toBool(); }, 5s));
        EXPECT_EQ(dialog->property("message").toString(),
                  QStringLiteral("2 transcriptions are still running. Quit anyway?"));
        EXPECT_TRUE(quit.isEmpty()) << "nothing quits before the answer";
        QTest::keyClick(app.window, Qt::Key_Return);
        ASSERT_TRUE(!quit.isEmpty() || quit.wait(5000));
    }
    Application again(library);
    expectRestored(again);
}

// A library that is no database is kept aside and named in the window, which
// goes on with a new one.
TEST_F(RestartTest, ADamagedLibraryIsNamedInTheWindow)
{
    QDir().mkpath(QFileInfo(library).path());
    TestSupport::writeFile(library, QByteArray(8192, 'x'));
    Application app(library);
    ASSERT_NE(app.window, nullptr);
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return shown(app.window, QStringLiteral("libraryNoticeBar")) != nullptr; }, 5s));
    QQuickItem *message = nullptr;
    for (QQuickItem *item : items(app.window, QStringLiteral("noticeMessage"))) {
        if (item->isVisible() && item->property("text").toString().contains(QLatin1String("damaged")))
            message = item;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->property("text").toString().contains(QLatin1String("library.sqlite.damaged-")))
        << qPrintable(message->property("text").toString());
    EXPECT_TRUE(shown(app.window, QStringLiteral("emptyState")) != nullptr) << "a new, empty library";
}

// A logout's SIGTERM quits without a question, and loses nothing either.
// (After a signal the handler stays, as for a program on its way out: this
// case comes last in the program.)
TEST_F(RestartTest, ATerminationSignalQuitsWithoutAQuestion)
{
    {
        Application app(library);
        ASSERT_NE(app.window, nullptr);
        run(app);
        TerminationSignals termination;
        QSignalSpy received(&termination, &TerminationSignals::received);
        ::raise(SIGTERM);
        ASSERT_TRUE(received.wait(5000));
        QObject *dialog = object(app.window, QStringLiteral("quitDialog"));
        EXPECT_FALSE(dialog->property("visible").toBool());
    }
    Application again(library);
    expectRestored(again);
}
