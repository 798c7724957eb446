#include <QClipboard>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

#include "AppGraph.h"
#include "AppInfo.h"
#include "ScreenSupport.h"
#include "engine/TranscriptionController.h"
#include "model/Preference.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using namespace std::chrono_literals;
using namespace ScreenSupport;
using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

namespace {

TranscriptionTask task(const QString &name, FileType type, State state)
{
    TranscriptionTask t;
    t.id = QUuid::createUuid();
    t.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/") + name);
    t.fileType = std::move(type);
    t.fileSize = 1'000'000;
    t.duration = 60;
    t.state = std::move(state);
    return t;
}

// The application's window with one task in each kind of row and no engine,
// on the offscreen platform; settings in a scratch folder.
class MainPage : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        config = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        AppInfo::setUpApplication();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    static void TearDownTestSuite() { delete config; }

    void SetUp() override { open(); }

    // Keys do not depend on where a row is drawn, so key cases need not wait
    // for the rows' entry transition; clicks and swipes do.
    enum class Rows {
        arriving,
        settled
    };
    void open(Rows rows = Rows::settled)
    {
        // Each case gets a window of its own; one engine, which compiles and
        // caches the types, serves them all (a fifth of a key case's time).
        if (engine)
            delete window;
        else
            engine = std::make_unique<QQmlApplicationEngine>();
        graph = std::make_unique<AppGraph>();
        window = loadMainWindow(*engine, &graph->screen);
        ASSERT_NE(window, nullptr);
        window->resize(1024, 768);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        screen = &graph->screen;
        stack = items(window, QStringLiteral("stack")).value(0);
        ASSERT_TRUE(screen && stack);
        TaskStore *store = screen->store();
        Transcription transcription;
        transcription.fileName = QStringLiteral("Keynote.mp4");
        store->append(
            task(QStringLiteral("Interview.m4a"), FileType::audio(QStringLiteral("m4a")), State::notStarted()));
        store->append(
            task(QStringLiteral("Meeting.mp4"), FileType::movie(QStringLiteral("mp4")), State::progress(0.4)));
        store->append(task(QStringLiteral("Keynote.mp4"), FileType::movie(QStringLiteral("mp4")), State::done()),
                      std::make_shared<const Transcription>(transcription));
        store->append(task(QStringLiteral("Broken.ogg"), FileType::audio(QStringLiteral("ogg")),
                           State::error(QStringLiteral("Transcription failed."))));
        store->append(
            task(QStringLiteral("Slides.pdf"), FileType::unsupported(QStringLiteral("pdf")), State::notStarted()));
        ASSERT_TRUE(TestSupport::waitFor([&] { return items(window, QStringLiteral("taskRow")).size() == 5; }, 5s));
        if (rows == Rows::settled) {
            ASSERT_TRUE(TestSupport::waitFor([&] { return allOpaque(window, QStringLiteral("taskRow")); }, 5s))
                << "the rows did not fade in";
        }
    }

    QQuickItem *row(const QString &fileName) const
    {
        for (QQuickItem *item : items(window, QStringLiteral("taskRow"))) {
            if (item->property("text").toString() == fileName)
                return item;
        }
        return nullptr;
    }
    // The control inside the row with that object name.
    QQuickItem *inRow(const QString &fileName, const QString &name) const
    {
        QList<QQuickItem *> found;
        if (QQuickItem *r = row(fileName))
            collect(
                r, [&](QQuickItem *item) { return item->objectName() == name; }, found);
        return found.value(0);
    }
    QQuickItem *named(const QString &name) const { return shown(window, name); }
    QObject *popup(const char *name) const { return object(window, QLatin1String(name)); }
    QQuickItem *focused() const { return window->activeFocusItem(); }
    void focus(QQuickItem *item) const { item->forceActiveFocus(Qt::TabFocusReason); }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) const { QTest::keyClick(window, Qt::Key(key), modifiers); }
    // A popup of the window, or of the row of that file (each row has its own).
    bool opened(const char *name, const QString &fileName = {}) const
    {
        QObject *object = fileName.isEmpty() ? popup(name) : row(fileName)->findChild<QObject *>(QLatin1String(name));
        return object && TestSupport::waitFor([&] { return object->property("opened").toBool(); }, 5s);
    }
    bool closed(const char *name, const QString &fileName = {}) const
    {
        QObject *object = fileName.isEmpty() ? popup(name) : row(fileName)->findChild<QObject *>(QLatin1String(name));
        return object && TestSupport::waitFor([&] { return !object->property("visible").toBool(); }, 5s);
    }
    int depth() const { return stack->property("depth").toInt(); }
    // Pushed or popped, and the transition over.
    bool settledAt(int wanted) const { return depth() == wanted && !stack->property("busy").toBool(); }
    // Quitting is counted instead of done: the test's own event loops must go on.
    void watchQuit()
    {
        QObject::disconnect(engine.get(), &QQmlEngine::quit, qApp, nullptr);
        quitSpy = std::make_unique<QSignalSpy>(engine.get(), &QQmlApplicationEngine::quit);
    }
    int quits() const { return quitSpy ? int(quitSpy->count()) : 0; }
    QString taskId(const QString &fileName) const
    {
        for (const TranscriptionTask &t : screen->store()->tasks()) {
            if (t.fileName() == fileName)
                return t.id.toString(QUuid::WithoutBraces);
        }
        return {};
    }
    bool hasTask(const QString &fileName) const
    {
        for (const TranscriptionTask &t : screen->store()->tasks()) {
            if (t.fileName() == fileName)
                return true;
        }
        return false;
    }

    void TearDown() override
    {
        // The window goes before the objects it shows.
        quitSpy.reset();
        delete window;
        window = nullptr;
        graph.reset();
    }

    static inline QTemporaryDir *config = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QSignalSpy> quitSpy;
    std::unique_ptr<AppGraph> graph;
    QQuickWindow *window = nullptr;
    MainScreenModel *screen = nullptr;
    QQuickItem *stack = nullptr;
};

// The focused item as a failure names it: its name, text and focus ring.
std::string describe(QQuickItem *item)
{
    if (!item)
        return "nothing";
    return QStringLiteral("%1 \"%2\"%3")
        .arg(item->objectName(), item->property("text").toString(),
             item->property("visualFocus").toBool() ? QStringLiteral(" (ring)") : QString())
        .toStdString();
}

struct KeyCase {
    const char *effect;
    std::function<void(MainPage &)> press;
    std::function<bool(MainPage &)> holds;
};

// Tab goes round the bar, each row and its button, and the import button.
const QList<KeyCase> &tabOrder()
{
    static const QList<KeyCase> cases = {
        {"Tab: settings → language",
         [](MainPage &t) {
             t.focus(t.named("settingsButton"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.named("languageButton")); }},
        {"Tab: language → search field",
         [](MainPage &t) {
             t.focus(t.named("languageButton"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return t.named("searchField")->hasActiveFocus(); }},
        {"Tab: search field → first row",
         [](MainPage &t) {
             t.focus(t.named("searchField"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Interview.m4a")); }},
        {"Tab: row → its Transcribe button",
         [](MainPage &t) {
             t.focus(t.row("Interview.m4a"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.inRow("Interview.m4a", "transcribeButton")); }},
        {"Tab: button → next row",
         [](MainPage &t) {
             t.focus(t.inRow("Interview.m4a", "transcribeButton"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Meeting.mp4")); }},
        {"Tab: finished row (no button) → next row",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Broken.ogg")); }},
        {"Tab: last row → import button",
         [](MainPage &t) {
             t.focus(t.row("Slides.pdf"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.named("importButton")); }},
        {"Tab: import button → settings",
         [](MainPage &t) {
             t.focus(t.named("importButton"));
             t.key(Qt::Key_Tab);
         },
         [](MainPage &t) { return hasVisualFocus(t.named("settingsButton")); }},
        {"Shift+Tab: first row → search field",
         [](MainPage &t) {
             t.focus(t.row("Interview.m4a"));
             t.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         [](MainPage &t) { return t.named("searchField")->hasActiveFocus(); }},
        {"Shift+Tab: search field → language",
         [](MainPage &t) {
             t.focus(t.named("searchField"));
             t.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         [](MainPage &t) { return hasVisualFocus(t.named("languageButton")); }},
        {"Shift+Tab: row → previous row's button",
         [](MainPage &t) {
             t.focus(t.row("Meeting.mp4"));
             t.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         [](MainPage &t) { return hasVisualFocus(t.inRow("Interview.m4a", "transcribeButton")); }},
        {"Shift+Tab: import button → last row",
         [](MainPage &t) {
             t.focus(t.named("importButton"));
             t.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Slides.pdf")); }},
        {"Shift+Tab: settings → import button",
         [](MainPage &t) {
             t.focus(t.named("settingsButton"));
             t.key(Qt::Key_Backtab, Qt::ShiftModifier);
         },
         [](MainPage &t) { return hasVisualFocus(t.named("importButton")); }},
    };
    return cases;
}

// What the keys do on the rows, the buttons and the menus.
const QList<KeyCase> &keyEffects()
{
    static const QList<KeyCase> cases = {
        {"Down: next row",
         [](MainPage &t) {
             t.focus(t.row("Interview.m4a"));
             t.key(Qt::Key_Down);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Meeting.mp4")); }},
        {"Up: previous row",
         [](MainPage &t) {
             t.focus(t.row("Meeting.mp4"));
             t.key(Qt::Key_Up);
         },
         [](MainPage &t) { return hasVisualFocus(t.row("Interview.m4a")); }},
        {"End, Home: last and first row",
         [](MainPage &t) {
             t.focus(t.row("Meeting.mp4"));
             t.key(Qt::Key_End);
         },
         [](MainPage &t) {
             const bool last = hasVisualFocus(t.row("Slides.pdf"));
             t.key(Qt::Key_Home);
             return last && hasVisualFocus(t.row("Interview.m4a"));
         }},
        {"Return: a finished row opens its transcription",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) { return TestSupport::waitFor([&] { return t.depth() == 2; }, 5s); }},
        {"Space: a finished row opens its transcription",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Space);
         },
         [](MainPage &t) { return TestSupport::waitFor([&] { return t.depth() == 2; }, 5s); }},
        {"Return: an unfinished row stays",
         [](MainPage &t) {
             t.focus(t.row("Interview.m4a"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) {
             QTest::qWait(100); // nothing to wait for: a push would have begun by now
             return t.depth() == 1;
         }},
        {"Return on a failed row: its message; Escape closes it",
         [](MainPage &t) {
             t.focus(t.row("Broken.ogg"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) {
             if (!t.opened("errorPopover", QStringLiteral("Broken.ogg")))
                 return false;
             t.key(Qt::Key_Escape);
             return t.closed("errorPopover", QStringLiteral("Broken.ogg")) && t.depth() == 1;
         }},
        {"Delete: the running row goes, its task is cancelled, the next row takes the keys",
         [](MainPage &t) {
             t.focus(t.row("Meeting.mp4"));
             t.key(Qt::Key_Delete);
         },
         [](MainPage &t) {
             return !t.hasTask(QStringLiteral("Meeting.mp4")) && t.screen->store()->count() == 4
                    && TestSupport::waitFor([&] { return hasVisualFocus(t.row("Keynote.mp4")); }, 5s);
         }},
        {"Menu key: the row's context menu",
         [](MainPage &t) {
             t.focus(t.row("Slides.pdf"));
             t.key(Qt::Key_Menu);
         },
         [](MainPage &t) { return t.opened("rowContextMenu", QStringLiteral("Slides.pdf")); }},
        {"Return on Transcribe: queued in the default language",
         [](MainPage &t) {
             t.focus(t.inRow("Interview.m4a", "transcribeButton"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) { return !t.screen->store()->tasks().first().state.is(State::Kind::notStarted); }},
        {"Menu key on Transcribe: the language menu",
         [](MainPage &t) {
             t.focus(t.inRow("Interview.m4a", "transcribeButton"));
             t.key(Qt::Key_Menu);
         },
         [](MainPage &t) { return t.opened("transcribeMenu"); }},
        {"Return on Cancel: the task is cancelled",
         [](MainPage &t) {
             t.focus(t.inRow("Meeting.mp4", "cancelButton"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) { return t.screen->store()->tasks().at(1).state.is(State::Kind::canceled); }},
        {"Return on settings: the sheet; Escape closes it and the button has the keys again",
         [](MainPage &t) {
             t.focus(t.named("settingsButton"));
             t.key(Qt::Key_Return);
         },
         [](MainPage &t) {
             if (!t.opened("settingsSheet"))
                 return false;
             t.key(Qt::Key_Escape);
             return t.closed("settingsSheet")
                    && TestSupport::waitFor([&] { return hasVisualFocus(t.named("settingsButton")); }, 5s);
         }},
        {"Space on settings: the sheet, its Close button with the focus ring",
         [](MainPage &t) {
             t.focus(t.named("settingsButton"));
             t.key(Qt::Key_Space);
         },
         [](MainPage &t) {
             if (!t.opened("settingsSheet")
                 || !TestSupport::waitFor([&] { return hasVisualFocus(t.named("closeSettingsButton")); }, 5s))
                 return false;
             t.key(Qt::Key_Escape);
             return t.closed("settingsSheet")
                    && TestSupport::waitFor([&] { return hasVisualFocus(t.named("settingsButton")); }, 5s);
         }},
        {"Space on the import button: its menu; Escape closes it",
         [](MainPage &t) {
             t.focus(t.named("importButton"));
             t.key(Qt::Key_Space);
         },
         [](MainPage &t) {
             if (!t.opened("importMenu"))
                 return false;
             t.key(Qt::Key_Escape);
             return t.closed("importMenu");
         }},
        {"Ctrl+O: the file dialog",
         [](MainPage &t) {
             t.focus(t.row("Interview.m4a"));
             t.key(Qt::Key_O, Qt::ControlModifier);
         },
         [](MainPage &t) {
             QObject *dialog = t.window->property("filesDialog").value<QObject *>();
             const bool shownNow = TestSupport::waitFor([&] { return dialog->property("visible").toBool(); }, 5s);
             QMetaObject::invokeMethod(dialog, "close");
             return shownNow;
         }},
        {"Ctrl+Q while a transcription runs: asks; Return quits",
         [](MainPage &t) {
             t.watchQuit();
             t.key(Qt::Key_Q, Qt::ControlModifier);
         },
         [](MainPage &t) {
             if (!t.opened("quitDialog") || t.quits() != 0)
                 return false;
             t.key(Qt::Key_Return);
             return TestSupport::waitFor([&] { return t.quits() == 1; }, 5s);
         }},
        {"Ctrl+Q, then Escape: nothing quits",
         [](MainPage &t) {
             t.watchQuit();
             t.key(Qt::Key_Q, Qt::ControlModifier);
             t.opened("quitDialog");
             t.key(Qt::Key_Escape);
         },
         [](MainPage &t) { return t.closed("quitDialog") && t.quits() == 0; }},
        {"Ctrl+Q with nothing running: quits at once",
         [](MainPage &t) {
             t.watchQuit();
             t.screen->cancel(t.taskId("Meeting.mp4"));
             t.key(Qt::Key_Q, Qt::ControlModifier);
         },
         [](MainPage &t) { return t.quits() == 1 && !t.popup("quitDialog")->property("visible").toBool(); }},
        {"Ctrl+F: the search field",
         [](MainPage &t) {
             t.focus(t.row("Meeting.mp4"));
             t.key(Qt::Key_F, Qt::ControlModifier);
         },
         [](MainPage &t) { return t.named("searchField")->hasActiveFocus(); }},
        {"Escape in the search field: cleared, then back to the list",
         [](MainPage &t) {
             t.key(Qt::Key_F, Qt::ControlModifier);
             for (const Qt::Key letter : {Qt::Key_Z, Qt::Key_Z, Qt::Key_Z})
                 t.key(letter);
             t.key(Qt::Key_Escape);
         },
         [](MainPage &t) {
             const bool cleared = t.named("searchField")->property("text").toString().isEmpty();
             t.key(Qt::Key_Escape);
             return cleared && t.focused() && t.focused()->objectName() == QLatin1String("taskRow");
         }},
        {"Delete, then Ctrl+Z: the row comes back in its place",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Delete);
         },
         [](MainPage &t) {
             const bool gone = !t.hasTask(QStringLiteral("Keynote.mp4"));
             const bool offered = t.named("undoNoticeBar") != nullptr;
             t.key(Qt::Key_Z, Qt::ControlModifier);
             return gone && offered && t.screen->store()->tasks().at(2).fileName() == QLatin1String("Keynote.mp4");
         }},
        {"Escape on the transcription: back to the list",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Return);
             TestSupport::waitFor([&] { return t.settledAt(2); }, 5s);
             t.key(Qt::Key_Escape);
         },
         [](MainPage &t) { return TestSupport::waitFor([&] { return t.depth() == 1; }, 5s); }},
        {"Alt+Left from the focused transcript: back to the list",
         [](MainPage &t) {
             t.focus(t.row("Keynote.mp4"));
             t.key(Qt::Key_Return);
             TestSupport::waitFor([&] { return t.focused() && t.focused()->objectName() == "transcriptText"; }, 5s);
             t.key(Qt::Key_Left, Qt::AltModifier);
         },
         [](MainPage &t) { return TestSupport::waitFor([&] { return t.depth() == 1; }, 5s); }},
    };
    return cases;
}

} // namespace

TEST_F(MainPage, KeysDoWhatTheTableSays)
{
    for (const QList<KeyCase> *table : {&tabOrder(), &keyEffects()}) {
        for (const KeyCase &c : *table) {
            SCOPED_TRACE(c.effect);
            open(Rows::arriving);
            c.press(*this);
            EXPECT_TRUE(c.holds(*this)) << c.effect << "; focus on " << describe(focused());
        }
    }
}

// The row a transcription was opened from is in view when the list comes
// back, also the last of many, above the import bar.
TEST_F(MainPage, BackFromATranscriptionItsRowIsInView)
{
    TaskStore *store = screen->store();
    Transcription transcription;
    transcription.fileName = QStringLiteral("Last.mp4");
    for (int i = store->count(); i < 199; ++i)
        store->append(
            task(QStringLiteral("Row %1.m4a").arg(i), FileType::audio(QStringLiteral("m4a")), State::notStarted()));
    store->append(task(QStringLiteral("Last.mp4"), FileType::movie(QStringLiteral("mp4")), State::done()),
                  std::make_shared<const Transcription>(transcription));
    QQuickItem *list = named(QStringLiteral("taskList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return list->property("count").toInt() == 200; }, 5s));
    focus(row(QStringLiteral("Interview.m4a")));
    key(Qt::Key_End);
    ASSERT_TRUE(TestSupport::waitFor([&] { return hasVisualFocus(row(QStringLiteral("Last.mp4"))); }, 5s));
    key(Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return settledAt(2); }, 5s));
    key(Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return settledAt(1); }, 5s));
    QQuickItem *last = nullptr;
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return (last = row(QStringLiteral("Last.mp4"))) && hasVisualFocus(last); }, 5s));
    EXPECT_TRUE(framesPass(window));
    EXPECT_TRUE(inside(last, list)) << "row at " << last->mapToItem(list, QPointF()).y() << " in a list of "
                                    << list->height();
    QQuickItem *bar = named(QStringLiteral("importButton"));
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(last->mapToScene(QPointF(0, last->height())).y(), bar->mapToScene(QPointF()).y())
        << "above the import bar";
}

// A row names the language chosen for its run; automatic detection goes unsaid.
TEST_F(MainPage, ARowNamesTheLanguageChosenForIt)
{
    const auto detail = [&] { return inRow(QStringLiteral("Interview.m4a"), QStringLiteral("detailLabel")); };
    ASSERT_NE(detail(), nullptr);
    EXPECT_FALSE(detail()->property("text").toString().contains(u"German"_qs));
    TranscriptionTask interview = screen->store()->tasks().first();
    interview.sourceAudio = SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")};
    screen->store()->replace(interview);
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return detail()->property("text").toString().endsWith(u" · German"_qs); }, 5s))
        << qPrintable(detail()->property("text").toString());
    interview.sourceAudio = SourceAudio::autoDetect();
    screen->store()->replace(interview);
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return !detail()->property("text").toString().contains(u"German"_qs); }, 5s));
    EXPECT_FALSE(detail()->property("text").toString().contains(SourceAudio::autoDetect().displayName()));
}

// For a language written from right to left the screen is mirrored:
// settings at the right end of the bar, the language at the left, a row's
// button at its left and its name to the right of its icon.
TEST_F(MainPage, ARightToLeftLanguageMirrorsTheScreen)
{
    const auto middle = [&](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, 0)).x(); };
    EXPECT_LT(middle(named(QStringLiteral("settingsButton"))), window->width() / 2);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
    open();
    EXPECT_GT(middle(named(QStringLiteral("settingsButton"))), window->width() / 2);
    EXPECT_LT(middle(named(QStringLiteral("languageButton"))), window->width() / 2);
    QQuickItem *button = inRow(QStringLiteral("Interview.m4a"), QStringLiteral("transcribeButton"));
    QQuickItem *name = inRow(QStringLiteral("Interview.m4a"), QStringLiteral("detailLabel"));
    ASSERT_TRUE(button && name);
    EXPECT_LT(middle(button), middle(name));
}

TEST_F(MainPage, ClickingARowGivesTheListTheKeys)
{
    QQuickItem *interview = row(QStringLiteral("Interview.m4a"));
    QTest::mouseClick(window, Qt::LeftButton, {}, interview->mapToScene(QPointF(interview->width() / 3, 20)).toPoint());
    EXPECT_TRUE(interview->hasActiveFocus());
    EXPECT_FALSE(interview->property("visualFocus").toBool()) << "no focus ring after a click";
    key(Qt::Key_Delete);
    EXPECT_FALSE(hasTask(QStringLiteral("Interview.m4a")));
}

TEST_F(MainPage, TheLanguageMenuOpensAtTheChoiceAndFindsTypedNames)
{
    const int german = int(screen->languageNames().indexOf(QStringLiteral("German")));
    ASSERT_GT(german, 20);
    screen->setDefaultLanguageIndex(german);
    QQuickItem *globe = named(QStringLiteral("languageButton"));
    QTest::mouseMove(window, center(globe));
    focus(globe);
    key(Qt::Key_Return);
    ASSERT_TRUE(opened("languagePicker"));
    QObject *picker = popup("languagePicker");
    EXPECT_EQ(picker->property("currentIndex").toInt(), german + 1) << "the header comes first";
    // The chosen entry is in view, not the top of the list.
    QQuickItem *list = picker->property("contentItem").value<QQuickItem *>();
    const auto current = [&] {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(picker, "itemAt", Q_RETURN_ARG(QQuickItem *, entry),
                                  Q_ARG(int, picker->property("currentIndex").toInt()));
        return entry;
    };
    QQuickItem *chosen = current();
    ASSERT_TRUE(list && chosen);
    EXPECT_TRUE(inside(chosen, list));
    // The tooltip stays away from the open menu.
    QTest::qWait(800);
    EXPECT_FALSE(attached(globe, "ToolTip.visible").toBool());

    for (const char letter : {'s', 'p', 'a'})
        QTest::keyClick(window, letter);
    QQuickItem *spanish = current();
    ASSERT_NE(spanish, nullptr);
    EXPECT_EQ(spanish->property("text").toString(), QStringLiteral("Spanish"));
    EXPECT_TRUE(inside(spanish, list));
    key(Qt::Key_Return);
    EXPECT_TRUE(closed("languagePicker"));
    EXPECT_EQ(screen->languageNames().value(screen->defaultLanguageIndex()), QStringLiteral("Spanish"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return hasVisualFocus(globe); }, 5s)) << "the keys return to the button";
}

TEST_F(MainPage, TheTranscribeMenuKeepsARowsRunOptionsAboveTheLanguages)
{
    const TranscriptionTask interview = screen->store()->tasks().first();
    ASSERT_EQ(interview.fileName(), QStringLiteral("Interview.m4a"));
    const QString id = interview.id.toString(QUuid::WithoutBraces);
    screen->setDefaultLanguageIndex(0);
    const auto openMenu = [&] {
        focus(inRow(QStringLiteral("Interview.m4a"), QStringLiteral("transcribeButton")));
        key(Qt::Key_Menu);
        return opened("transcribeMenu");
    };
    const auto entry = [&](int place) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(popup("transcribeMenu"), "itemAt", Q_RETURN_ARG(QQuickItem *, item),
                                  Q_ARG(int, place));
        return item;
    };
    ASSERT_TRUE(openMenu());
    QObject *menu = popup("transcribeMenu");
    EXPECT_EQ(menu->property("currentIndex").toInt(), 3) << "automatic detection, below the run options";
    ASSERT_TRUE(entry(0) && entry(1) && entry(3) && entry(5));
    EXPECT_EQ(entry(0)->objectName(), QStringLiteral("translateItem"));
    EXPECT_EQ(entry(1)->objectName(), QStringLiteral("speakersItem"));
    EXPECT_FALSE(entry(0)->property("marked").toBool());
    EXPECT_EQ(entry(5)->property("text").toString(), screen->languageNames().value(1)) << "the first language";

    QMetaObject::invokeMethod(entry(0), "triggered");
    EXPECT_TRUE(closed("transcribeMenu"));
    EXPECT_TRUE(screen->translates(id));
    ASSERT_TRUE(openMenu());
    EXPECT_TRUE(entry(0)->property("marked").toBool()) << "kept with the row";
    EXPECT_FALSE(entry(1)->property("marked").toBool());
    QMetaObject::invokeMethod(entry(1), "triggered");
    EXPECT_TRUE(closed("transcribeMenu"));
    EXPECT_TRUE(screen->labelsSpeakersByChannel(id));

    // A language from the menu starts the run with both.
    ASSERT_TRUE(openMenu());
    QMetaObject::invokeMethod(entry(5), "triggered");
    EXPECT_TRUE(closed("transcribeMenu"));
    const TranscriptionTask queued = *screen->store()->task(interview.id);
    EXPECT_FALSE(queued.state.is(State::Kind::notStarted));
    EXPECT_EQ(queued.sourceAudio->name, screen->languageNames().value(1));
    EXPECT_EQ(queued.options.task, SpeechTask::translate);
    EXPECT_EQ(queued.options.speakers, SpeakerLabeling::byChannel);
}

// The pointer rests on one entry while a name is typed: the list scrolls
// under it to the typed entry, and Return starts that one, not the entry
// that came to lie under the pointer.
TEST_F(MainPage, ATypedLanguageWinsOverTheEntryUnderThePointer)
{
    // As on a desktop: the offscreen platform does not ask for hover effects.
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    const auto restore = qScopeGuard([] { QGuiApplication::styleHints()->setUseHoverEffects(false); });
    open();
    const TranscriptionTask interview = screen->store()->tasks().first();
    screen->setDefaultLanguageIndex(0);
    focus(inRow(QStringLiteral("Interview.m4a"), QStringLiteral("transcribeButton")));
    key(Qt::Key_Menu);
    ASSERT_TRUE(opened("transcribeMenu"));
    QObject *menu = popup("transcribeMenu");
    QQuickItem *hovered = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, hovered), Q_ARG(int, 7));
    ASSERT_NE(hovered, nullptr);
    const QString hoveredName = hovered->property("text").toString();
    QTest::mouseMove(window, center(hovered));
    ASSERT_TRUE(TestSupport::waitFor([&] { return hovered->property("hovered").toBool(); }, 5s));

    for (const char letter : {'g', 'e', 'r'})
        QTest::keyClick(window, letter);
    // Frames pass: the entries moved under the resting pointer have been told.
    ASSERT_TRUE(framesPass(window, 4));
    key(Qt::Key_Return);
    ASSERT_TRUE(closed("transcribeMenu"));
    const TranscriptionTask queued = *screen->store()->task(interview.id);
    ASSERT_TRUE(queued.sourceAudio.has_value());
    EXPECT_EQ(queued.sourceAudio->name, QStringLiteral("German")) << "not " << qPrintable(hoveredName);
}

// After typing, a pointer that moves chooses again.
TEST_F(MainPage, APointerThatMovesAfterTypingChoosesAgain)
{
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    const auto restore = qScopeGuard([] { QGuiApplication::styleHints()->setUseHoverEffects(false); });
    open();
    QObject *menu = nullptr;
    focus(named(QStringLiteral("languageButton")));
    key(Qt::Key_Return);
    ASSERT_TRUE(opened("languagePicker"));
    menu = popup("languagePicker");
    for (const char letter : {'s', 'p', 'a'})
        QTest::keyClick(window, letter);
    ASSERT_TRUE(framesPass(window, 2));
    const int typed = menu->property("currentIndex").toInt();
    QQuickItem *pointed = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, pointed), Q_ARG(int, typed - 1));
    ASSERT_NE(pointed, nullptr);
    // A move is a stream of events: the first gives hover back, the next hovers.
    QTest::mouseMove(window, center(pointed) - QPoint(0, 3));
    QTest::mouseMove(window, center(pointed));
    ASSERT_TRUE(TestSupport::waitFor([&] { return pointed->property("hovered").toBool(); }, 5s));
    key(Qt::Key_Return);
    ASSERT_TRUE(closed("languagePicker"));
    EXPECT_EQ(screen->languageNames().value(screen->defaultLanguageIndex()), pointed->property("text").toString());
}

TEST_F(MainPage, SwipeRevealsADeleteThatWorksByMouseAndTouch)
{
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "mouse");
        const QString name = touch ? QStringLiteral("Broken.ogg") : QStringLiteral("Slides.pdf");
        QQuickItem *target = row(name);
        ASSERT_NE(target, nullptr);
        // Right of the file's name, left of a row's button (a failed row has one).
        const QPoint start = target->mapToScene(QPointF(target->width() * 0.6, target->height() / 2)).toPoint();
        static QPointingDevice *screenDevice = QTest::createTouchDevice();
        if (touch) {
            QTest::touchEvent(window, screenDevice).press(0, start, window);
            for (int step = 1; step <= 12; ++step) {
                QTest::touchEvent(window, screenDevice).move(0, start - QPoint(step * 15, 0), window);
                QCoreApplication::processEvents();
            }
            QTest::touchEvent(window, screenDevice).release(0, start - QPoint(180, 0), window);
        } else {
            QTest::mousePress(window, Qt::LeftButton, {}, start);
            for (int step = 1; step <= 12; ++step)
                QTest::mouseMove(window, start - QPoint(step * 15, 0));
            QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(180, 0));
        }
        QQuickItem *remove = nullptr;
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                QList<QQuickItem *> found;
                collect(
                    target, [](QQuickItem *item) { return item->objectName() == QLatin1String("swipeDeleteButton"); },
                    found);
                remove = found.value(0);
                return remove && remove->isVisible() && inside(remove, target)
                       && remove->mapToItem(target, QPointF(0, 0)).x() >= target->width() - remove->width() - 1;
            },
            5s))
            << "the swipe did not reveal Delete";
        QObject *swipe = target->property("swipe").value<QObject *>();
        ASSERT_TRUE(swipe && TestSupport::waitFor([&] { return swipe->property("complete").toBool(); }, 5s))
            << "the swipe did not settle open";
        if (touch) {
            QTest::touchEvent(window, screenDevice).press(0, center(remove), window);
            QTest::touchEvent(window, screenDevice).release(0, center(remove), window);
        } else
            click(window, remove);
        EXPECT_TRUE(TestSupport::waitFor([&] { return !hasTask(name); }, 5s));
    }
}

TEST_F(MainPage, RowsKeepTheirHeightWhateverTheirState)
{
    const QList<QQuickItem *> rows = items(window, QStringLiteral("taskRow"));
    ASSERT_EQ(rows.size(), 5);
    for (QQuickItem *r : rows)
        EXPECT_EQ(r->height(), rows.first()->height()) << qPrintable(r->property("text").toString());
    // A running task that finishes keeps its row's height.
    const qreal before = row(QStringLiteral("Meeting.mp4"))->height();
    TranscriptionTask running = screen->store()->tasks().at(1);
    screen->queue()->cancel(running.id);
    EXPECT_EQ(row(QStringLiteral("Meeting.mp4"))->height(), before);
    // Only the finished row hints that it opens.
    for (QQuickItem *r : rows) {
        QList<QQuickItem *> hint;
        collect(
            r, [](QQuickItem *item) { return item->objectName() == QLatin1String("openHint"); }, hint);
        EXPECT_EQ(!hint.isEmpty(), r->property("text").toString() == QLatin1String("Keynote.mp4"));
    }
}

// Names were rich text: "<b>BOLD <font color=red size=7>RED.wav" showed bold
// and red, "<h1>…<hr>" a heading, and "two\nlines.wav" only "two".
TEST_F(MainPage, NamesAreShownAsTheyAreNeverAsMarkup)
{
    const QList<QPair<QString, QString>> names{
        {QStringLiteral("<b>BOLD <font color=red size=7>RED.wav"),
         QStringLiteral("<b>BOLD <font color=red size=7>RED.wav")},
        {QStringLiteral("<h1>Heading<hr>.wav"), QStringLiteral("<h1>Heading<hr>.wav")},
        {QStringLiteral("two\nlines\x1b[31m.wav"), QStringLiteral("two\u240Alines\u241B[31m.wav")},
    };
    TaskStore *store = screen->store();
    for (const auto &[name, shownName] : names)
        store->append(
            task(name, FileType::audio(QStringLiteral("wav")), State::error(QStringLiteral("“%1” failed.").arg(name))));
    ASSERT_TRUE(TestSupport::waitFor([&] { return items(window, QStringLiteral("taskRow")).size() == 8; }, 5s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return allOpaque(window, QStringLiteral("taskRow")); }, 5s));
    for (const auto &[name, shownName] : names) {
        SCOPED_TRACE(qPrintable(shownName));
        QQuickItem *label = inRow(shownName, QStringLiteral("fileNameLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), shownName);
        EXPECT_EQ(label->property("textFormat").toInt(), 0) << "Text.PlainText";
        EXPECT_EQ(label->property("lineCount").toInt(), 1);
        // Rich text would draw "BOLD RED.wav", much narrower than every character of the name.
        const QFontMetricsF metrics(label->property("font").value<QFont>());
        EXPECT_GE(label->property("contentWidth").toReal(), 0.95 * metrics.horizontalAdvance(shownName));
    }
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString screenshots = QStringLiteral(PARLUNE_TEST_MEDIA_DIR) + QStringLiteral("/../test-screenshots");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(shot.save(QDir(screenshots).filePath(QStringLiteral("hostile-names.png"))));
}

TEST_F(MainPage, RowsAndButtonsKeepAReadableWidthOnAWideWindow)
{
    window->resize(1920, 1080);
    QQuickItem *interview = row(QStringLiteral("Interview.m4a"));
    QQuickItem *import = named(QStringLiteral("importButton"));
    QQuickItem *record = named(QStringLiteral("recordButton"));
    ASSERT_TRUE(import && record);
    // The import and Record buttons side by side, centred together.
    const auto buttonsCentre = [&] {
        return (import->mapToScene(QPointF(0, 0)).x() + record->mapToScene(QPointF(record->width(), 0)).x()) / 2;
    };
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return center(interview).x() == 960 && qAbs(buttonsCentre() - 960) <= 1; }, 5s))
        << "row centre " << center(interview).x() << ", buttons' centre " << buttonsCentre() << ", window "
        << window->width();
    EXPECT_LE(interview->width(), 760);
    EXPECT_LE(record->mapToScene(QPointF(record->width(), 0)).x() - import->mapToScene(QPointF(0, 0)).x(), 760);
    window->resize(400, 800);
    EXPECT_TRUE(TestSupport::waitFor([&] { return interview->width() == 400; }, 5s));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull()) << "the window has the desktop file's icon";
}

TEST_F(MainPage, TheSettingsSheetKeepsClicksFromTheListBeneath)
{
    focus(named(QStringLiteral("settingsButton")));
    key(Qt::Key_Return);
    ASSERT_TRUE(opened("settingsSheet"));
    // The finished row lies under the dimmed area beside the sheet.
    QQuickItem *keynote = row(QStringLiteral("Keynote.mp4"));
    QTest::mouseClick(window, Qt::LeftButton, {}, keynote->mapToScene(QPointF(20, keynote->height() / 2)).toPoint());
    EXPECT_TRUE(closed("settingsSheet")) << "a click beside the sheet closes it";
    QTest::qWait(200); // nothing to wait for: a push would have begun by now
    EXPECT_EQ(depth(), 1) << "and does not open the row beneath";
}

TEST_F(MainPage, EveryControlHasAnAccessibleName)
{
    open();
    QList<QQuickItem *> controls;
    collect(
        window->contentItem(),
        [](QQuickItem *item) {
            return item->isVisible() && (item->inherits("QQuickAbstractButton") || item->activeFocusOnTab());
        },
        controls);
    ASSERT_GE(controls.size(), 10);
    for (QQuickItem *control : controls) {
        EXPECT_FALSE(attached(control, "Accessible.name").toString().isEmpty())
            << control->metaObject()->className() << " " << qPrintable(control->objectName());
    }
}

// Typing in the search field shows the hits, with where the words are; a
// hit opens at its first match; clearing shows every row again.
TEST_F(MainPage, TheSearchFieldShowsHitsThatOpenWhereTheWordsAre)
{
    Transcription spoken =
        TestSupport::transcription({TestSupport::segment(0, 0, 100, QStringLiteral(" Welcome.")),
                                    TestSupport::segment(4, 100, 200, QStringLiteral(" The quarterly budget & more."))},
                                   QStringLiteral("Budget talk.wav"));
    TranscriptionTask talk =
        task(QStringLiteral("Budget talk.wav"), FileType::audio(QStringLiteral("wav")), State::done());
    screen->store()->append(talk, std::make_shared<const Transcription>(spoken));
    QQuickItem *field = named(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field->hasActiveFocus());
    for (const Qt::Key letter : {Qt::Key_B, Qt::Key_U, Qt::Key_D, Qt::Key_G})
        key(letter);
    ASSERT_TRUE(TestSupport::waitFor([&] { return items(window, QStringLiteral("taskRow")).size() == 1; }, 5s));
    QQuickItem *hit = row(QStringLiteral("Budget talk.wav"));
    ASSERT_NE(hit, nullptr);
    QQuickItem *snippet = inRow(QStringLiteral("Budget talk.wav"), QStringLiteral("snippetLabel"));
    ASSERT_NE(snippet, nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return snippet->isVisible(); }, 5s));
    EXPECT_EQ(snippet->property("text").toString(), QStringLiteral("The quarterly <b>budget</b> &amp; more."));

    // Down goes to the hit, Return opens it at the segment that matched.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return settledAt(2); }, 5s));
    auto *detail = stack->property("currentItem").value<QQuickItem *>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->property("searchText").toString(), QStringLiteral("budg"));
    auto *model = detail->findChild<QObject *>(QStringLiteral("detail"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->property("focusSegmentId").toLongLong(), 4);
    key(Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return settledAt(1); }, 5s));

    // Nothing found says so; cleared, every row is back.
    key(Qt::Key_F, Qt::ControlModifier);
    key(Qt::Key_X);
    ASSERT_TRUE(TestSupport::waitFor([&] { return named(QStringLiteral("noHits")) != nullptr; }, 5s));
    key(Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return items(window, QStringLiteral("taskRow")).size() == 6; }, 5s));
    EXPECT_EQ(named(QStringLiteral("noHits")), nullptr);
}

// Closing the window asks as Ctrl+Q does while transcriptions run; with none
// left it closes at once.
TEST_F(MainPage, ClosingTheWindowAsksWhileTranscriptionsRun)
{
    watchQuit();
    window->close();
    ASSERT_TRUE(opened("quitDialog"));
    EXPECT_TRUE(window->isVisible()) << "the window stays until the answer";
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed("quitDialog"));
    EXPECT_TRUE(window->isVisible());
    screen->cancel(taskId(QStringLiteral("Meeting.mp4")));
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(popup("quitDialog")->property("visible").toBool());
}

// A failed row of a readable file offers Retry in its menu, which queues it
// again; rows that did not fail do not offer it.
TEST_F(MainPage, AFailedRowOffersRetryInItsMenuAndRunsAgain)
{
    TaskStore *store = screen->store();
    QList<State::Kind> seen;
    const QUuid broken = store->tasks().at(3).id;
    QObject::connect(store, &TaskStore::taskChanged, window, [&](int, const QUuid &id) {
        if (id == broken)
            seen.append(store->task(id)->state.kind());
    });
    for (const QString &name : {QStringLiteral("Interview.m4a"), QStringLiteral("Keynote.mp4"),
                                QStringLiteral("Slides.pdf"), QStringLiteral("Broken.ogg")}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem *r = row(name);
        r->setProperty("focus", true);
        QMetaObject::invokeMethod(r, "openContextMenu", Q_ARG(QVariant, 20), Q_ARG(QVariant, 20));
        ASSERT_TRUE(opened("rowContextMenu", name));
        QObject *retry = r->findChild<QObject *>(QStringLiteral("retryItem"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->property("visible").toBool(), name == QStringLiteral("Broken.ogg"));
        if (name != QStringLiteral("Broken.ogg")) {
            key(Qt::Key_Escape);
            ASSERT_TRUE(closed("rowContextMenu", name));
            continue;
        }
        framesPass(window);
        click(window, qobject_cast<QQuickItem *>(retry));
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return seen.contains(State::Kind::queued); }, 5s))
        << "Retry queues the failed task again";
}

// The open dialogs take several files; what they bring is listed in order,
// the list scrolls to the last row added and shows its scroll bar.
TEST_F(MainPage, SeveralFilesAtOnceAreListedAndTheListScrollsToThem)
{
    EXPECT_EQ(window->property("filesDialog").value<QObject *>()->property("fileMode").toInt(), 1) << "OpenFiles";
    EXPECT_EQ(window->property("videosDialog").value<QObject *>()->property("fileMode").toInt(), 1) << "OpenFiles";

    QTemporaryDir folder;
    QList<QUrl> urls;
    for (int i = 0; i < 30; ++i) {
        const QString path = folder.filePath(QStringLiteral("take %1.wav").arg(i, 2, 10, QLatin1Char('0')));
        if (i == 0) {
            ASSERT_TRUE(TestSupport::runTool(QStringLiteral("sox"),
                                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                              QStringLiteral("-c"), QStringLiteral("1"), path, QStringLiteral("trim"),
                                              QStringLiteral("0"), QStringLiteral("0.5")}));
        } else {
            ASSERT_TRUE(QFile::copy(urls.first().toLocalFile(), path));
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    QQuickItem *list = named(QStringLiteral("taskList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("contentY").toDouble(), list->property("originY").toDouble() - 6) << "at the top first";
    screen->importFiles(urls);
    TaskStore *store = screen->store();
    ASSERT_TRUE(TestSupport::waitFor([&] { return store->count() == 35 && !screen->intake()->isLoadingFile(); }, 20s));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(store->tasks().at(5 + i).fileName(), urls.at(i).fileName());
    ASSERT_TRUE(framesPass(window));
    QQuickItem *last = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            last = row(QStringLiteral("take 29.wav"));
            return last && inside(last, list);
        },
        5s))
        << "the last row added is scrolled into view";
    QQuickItem *bar = named(QStringLiteral("taskListScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("policy").toInt(), 2) << "AlwaysOn while the rows do not fit";
}

// "Clear Finished" beside the search field takes the finished rows out of the
// list, once the library holds them; the others stay, and the button goes.
TEST_F(MainPage, ClearFinishedTakesTheFinishedRowsOutOfTheList)
{
    TaskStore *store = screen->store();
    const QUuid keynote = store->tasks().at(2).id;
    ASSERT_TRUE(TestSupport::waitFor([&] { return screen->library()->canClear(keynote); }, 10s));
    QQuickItem *button = named(QStringLiteral("clearFinishedButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    click(window, button);
    ASSERT_TRUE(TestSupport::waitFor([&] { return row(QStringLiteral("Keynote.mp4")) == nullptr; }, 5s));
    QStringList names;
    for (const TranscriptionTask &task : store->tasks())
        names.append(task.fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Interview.m4a"), QStringLiteral("Meeting.mp4"),
                                  QStringLiteral("Broken.ogg"), QStringLiteral("Slides.pdf")}));
    ASSERT_TRUE(framesPass(window));
    EXPECT_FALSE(button->isVisible()) << "nothing finished is left to clear";
    EXPECT_TRUE(screen->undoNotice().isEmpty()) << "nothing was deleted";
}

// Several rows at once: Ctrl+click and Ctrl+Space pick rows without opening
// them, Shift+click picks a stretch, Ctrl+A all; the notice above the list
// counts them and exports the finished ones into a folder in the formats
// ticked; closing the notice forgets the selection.
TEST_F(MainPage, SelectedRowsAreExportedIntoAFolderInTheFormatsChosen)
{
    TaskListModel *tasks = screen->tasks();
    auto ctrlClick = [&](const QString &name, Qt::KeyboardModifier modifier = Qt::ControlModifier) {
        QQuickItem *r = row(name);
        QTest::mouseClick(window, Qt::LeftButton, modifier, r->mapToScene(QPointF(r->width() / 3, 20)).toPoint());
    };
    ctrlClick(QStringLiteral("Keynote.mp4"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return tasks->selectedCount() == 1; }, 5s)) << "depth " << depth();
    EXPECT_EQ(depth(), 1) << "a Ctrl+click picks the finished row rather than opening it";
    focus(row(QStringLiteral("Interview.m4a")));
    key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(tasks->selectedCount(), 2);
    EXPECT_EQ(tasks->selectedFinishedIds().size(), 1) << "only the finished one is exported";
    EXPECT_TRUE(attached(row(QStringLiteral("Interview.m4a")), "Accessible.selected").toBool());
    QQuickItem *bar = named(QStringLiteral("selectionBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("message").toString(), QStringLiteral("2 selected"));

    ctrlClick(QStringLiteral("Broken.ogg"), Qt::ShiftModifier);
    EXPECT_EQ(tasks->selectedCount(), 4) << "from the current row to the one clicked";
    focus(row(QStringLiteral("Slides.pdf")));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tasks->selectedCount(), 5);

    QTemporaryDir out;
    QQuickItem *action = nullptr;
    QList<QQuickItem *> found;
    collect(
        bar, [](QQuickItem *item) { return item->objectName() == QStringLiteral("noticeActionButton"); }, found);
    action = found.value(0);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(framesPass(window));
    click(window, action);
    ASSERT_TRUE(opened("batchExportSheet"));
    QObject *sheet = popup("batchExportSheet");
    EXPECT_EQ(sheet->property("taskIds").toStringList(), tasks->selectedFinishedIds());
    EXPECT_TRUE(hasVisualFocus(named(QStringLiteral("formatCheck_txt")))) << "the keys go into the sheet";
    sheet->setProperty("folder", QUrl::fromLocalFile(out.path()));
    ASSERT_TRUE(framesPass(window));
    EXPECT_EQ(sheet->property("chosenFormats").toStringList(),
              (QStringList{QStringLiteral("txt"), QStringLiteral("srt")}));
    click(window, named(QStringLiteral("formatCheck_txt")));
    EXPECT_EQ(sheet->property("chosenFormats").toStringList(), (QStringList{QStringLiteral("srt")}));
    EXPECT_FALSE(named(QStringLiteral("formatCheck_txt"))->property("checked").toBool());
    EXPECT_TRUE(named(QStringLiteral("formatCheck_srt"))->property("checked").toBool());
    click(window, named(QStringLiteral("startBatchExportButton")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !screen->batchExport()->summary().isEmpty(); }, 10s));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{QStringLiteral("Keynote.srt")}));
    EXPECT_TRUE(named(QStringLiteral("batchExportSummary"))->property("text").toString().contains(out.path()));
    key(Qt::Key_Escape);
    ASSERT_TRUE(closed("batchExportSheet"));

    QList<QQuickItem *> dismiss;
    collect(
        bar, [](QQuickItem *item) { return item->objectName() == QStringLiteral("dismissNoticeButton"); }, dismiss);
    ASSERT_FALSE(dismiss.isEmpty());
    click(window, dismiss.first());
    EXPECT_EQ(tasks->selectedCount(), 0);
    ASSERT_TRUE(framesPass(window));
    EXPECT_FALSE(bar->isVisible());
}

// Qt's own file dialog names its filters without their glob patterns.
TEST_F(MainPage, TheFileDialogNamesItsFiltersWithoutPatterns)
{
    QObject *dialog = window->property("filesDialog").value<QObject *>();
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->property("visible").toBool(); }, 5s));
    const QStringList filters = dialog->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_TRUE(filters.at(1).startsWith(QStringLiteral("Audio and video files (*.")));
    QList<QQuickItem *> boxes;
    collect(
        window->contentItem(),
        [&](QQuickItem *item) {
            return item->inherits("QQuickComboBox") && item->property("count").toInt() == filters.size();
        },
        boxes);
    ASSERT_EQ(boxes.size(), 1) << "Qt's own dialog, with its list of filters";
    QQuickItem *box = boxes.first();
    EXPECT_TRUE(TestSupport::waitFor(
        [&] {
            return box->property("displayText").toString() == QStringLiteral("Audio, video and transcription files");
        },
        5s))
        << qPrintable(box->property("displayText").toString());
    QObject *list = box->property("popup").value<QObject *>();
    QMetaObject::invokeMethod(list, "open");
    ASSERT_TRUE(TestSupport::waitFor([&] { return list->property("opened").toBool(); }, 5s));
    ASSERT_TRUE(framesPass(window));
    QList<QQuickItem *> entries;
    collect(
        window->contentItem(), [](QQuickItem *item) { return item->inherits("QQuickItemDelegate"); }, entries);
    QStringList shown;
    for (QQuickItem *entry : entries)
        shown.append(entry->property("text").toString());
    EXPECT_TRUE(shown.contains(QStringLiteral("Audio and video files"))) << qPrintable(shown.join(u'|'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Saved transcriptions")));
    for (const QString &text : shown)
        EXPECT_FALSE(text.contains(u'*')) << qPrintable(text);
    // Choosing a name still filters by its patterns.
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 1));
    EXPECT_EQ(dialog->property("selectedNameFilter").value<QObject *>()->property("name").toString(),
              QStringLiteral("Audio and video files"));
    QMetaObject::invokeMethod(dialog, "close");
}
