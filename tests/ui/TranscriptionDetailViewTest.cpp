#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

#include "DetailViewModel.h"
#include "ScreenSupport.h"
#include "SegmentBrowserModel.h"
#include "TranscriptionEditor.h"
#include "engine/TranscriptionController.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "model/TemporaryFolder.h"
#include "support/TestSupport.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

using namespace std::chrono_literals;

namespace {

// The page pushed the way the main screen pushes it, onto a window of the
// given width, with the settings in a scratch folder.
class DetailPage {
public:
    // Segment i says `text(i)`; by default "Segment number i.". It is said
    // by `speaker(i)`, by default nobody known.
    explicit DetailPage(int segmentCount, const std::function<QString(int)> &text = {},
                        const std::function<std::optional<QString>(int)> &speaker = {})
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_audio = m_dir.filePath(QStringLiteral("Interview 3.wav"));
        TestSupport::runTool(QStringLiteral("sox"),
                             {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                              QStringLiteral("1"), m_audio, QStringLiteral("synth"), QStringLiteral("10"),
                              QStringLiteral("sine"), QStringLiteral("440")});

        Transcription transcription;
        transcription.id = QUuid::createUuid();
        transcription.fileName = QStringLiteral("Interview 3.wav");
        for (int i = 0; i < segmentCount; ++i) {
            Segment s;
            s.index = i;
            s.id = i;
            s.startTime = i * 100;
            s.endTime = i * 100 + 90;
            s.text = text ? text(i) : QStringLiteral("Segment number %1.").arg(i);
            if (speaker)
                s.speaker = speaker(i);
            transcription.segments.append(s);
        }
        TranscriptionTask task;
        task.id = QUuid::createUuid();
        task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("wav"));
        task.fileURL = QUrl::fromLocalFile(m_audio);
        task.state = TranscriptionTask::State::done();
        m_store.append(task, std::make_shared<const Transcription>(transcription));

        m_engine.rootContext()->setContextProperty(QStringLiteral("testStore"), &m_store);
        m_engine.rootContext()->setContextProperty(QStringLiteral("testTaskId"),
                                                   task.id.toString(QUuid::WithoutBraces));
    }

    QQuickWindow *open(int width)
    {
        m_engine.loadData(QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
ApplicationWindow {
    width: %1
    height: 700
    visible: true
    StackView {
        objectName: "stack"
        anchors.fill: parent
        // As the application's window: the page shown has the keys.
        focus: true
        onCurrentItemChanged: {
            if (currentItem)
                currentItem.forceActiveFocus()
        }
        initialItem: Item {}
        Component.onCompleted: push(Qt.resolvedUrl("TranscriptionDetailView.qml"),
                                    { store: testStore, taskId: testTaskId, fileName: "Interview 3" },
                                    StackView.Immediate)
    }
}
)")
                              .arg(width)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/Parlune/qml/TestWindow.qml")));
        if (m_engine.rootObjects().isEmpty())
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
        window->requestActivate();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // The recording goes elsewhere before the page opens; its new path.
    QString moveRecording()
    {
        const QString moved = m_dir.filePath(QStringLiteral("moved/Interview 3.wav"));
        QDir().mkpath(QFileInfo(moved).path());
        QFile::rename(m_audio, moved);
        return moved;
    }
    TaskStore &store() { return m_store; }
    QUuid taskId() const { return m_store.tasks().first().id; }

    template<typename T> T *find(const QString &name) const
    {
        return m_engine.rootObjects().isEmpty() ? nullptr : m_engine.rootObjects().first()->findChild<T *>(name);
    }

private:
    QTemporaryDir m_dir;
    QString m_audio;
    TaskStore m_store;
    QQmlApplicationEngine m_engine;
};

// Delegates made by repeaters hang in the item tree only.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(TranscriptionDetailView, BrowsersAreMadeAfreshForEachModeAndWidthClass)
{
    DetailPage page(4);
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("segments"));
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);

    QPointer<SegmentBrowserModel> regular;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (regular = page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser"))); }, 10s));
    EXPECT_EQ(regular->selectedId(), 0) << "the regular browser opens on the first segment";

    // Keys: arrows step, Space plays and pauses.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(regular->selectedId(), 1);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(regular->selectedId(), 2);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(regular->selectedId(), 1);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(regular->player()->isPlaying());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(regular->player()->isPlaying());
    QTest::keyClick(window, Qt::Key_Space);
    QPointer<SegmentAudioPlayer> regularPlayer = regular->player();

    // Narrow: a new compact browser, nothing inspected, the old player gone.
    window->setWidth(390);
    QPointer<SegmentBrowserModel> compact;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (compact = page.find<SegmentBrowserModel>(QStringLiteral("compactBrowser"))); }, 10s));
    EXPECT_TRUE(TestSupport::waitFor([&] { return regular.isNull() && regularPlayer.isNull(); }, 10s));
    EXPECT_FALSE(compact->hasSelection());

    // A tap opens the sheet; Escape dismisses it, which clears the selection and stops playing.
    auto *sheet = page.find<QObject>(QStringLiteral("inspectorSheet"));
    ASSERT_NE(sheet, nullptr);
    compact->select(2);
    ASSERT_TRUE(TestSupport::waitFor([&] { return sheet->property("opened").toBool(); }, 10s));
    EXPECT_EQ(compact->positionText(), QStringLiteral("Segment 3 of 4"));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(compact->player()->isPlaying());
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(compact->selectedId(), 3);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !sheet->property("visible").toBool(); }, 10s));
    EXPECT_FALSE(compact->hasSelection());
    EXPECT_FALSE(compact->player()->isPlaying());

    // Back to text: the browser is dropped.
    auto *detail = page.find<DetailViewModel>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    detail->setViewMode(QStringLiteral("transcript"));
    EXPECT_TRUE(TestSupport::waitFor(
        [&] {
            // Items are deleted later, which a test's own waiting does not do by itself.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return compact.isNull();
        },
        10s));
    EXPECT_EQ(detail->summary(), QStringLiteral("00:03 · 12 words · 71 characters"));
}

// The screen names its file above the summary (the bar's centre holds the mode switch).
TEST(TranscriptionDetailView, TheScreenNamesItsFile)
{
    DetailPage page(2);
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    QQuickItem *title = nullptr;
    ASSERT_TRUE(TestSupport::waitFor([&] { return (title = ScreenSupport::shown(window, u"fileNameTitle"_qs)); }, 10s));
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Interview 3"));
    QQuickItem *summary = ScreenSupport::shown(window, u"summary"_qs);
    ASSERT_NE(summary, nullptr);
    EXPECT_LT(title->mapToScene(QPointF()).y(), summary->mapToScene(QPointF()).y());
    EXPECT_GT(title->height(), 0);
}

TEST(TranscriptionDetailView, TheBubblesNameTheirSpeakersAndOneIsRenamedEverywhere)
{
    const QStringList speakers{QStringLiteral("Speaker 1"), QStringLiteral("Speaker 2"), QString()};
    DetailPage page(3, {}, [&](int i) { return speakers[i].isEmpty() ? std::nullopt : std::optional(speakers[i]); });
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("segments"));
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    const auto label = [&](int row) -> QQuickItem * {
        QQuickItem *bubble = findItem(window->contentItem(), QStringLiteral("bubble_%1").arg(row));
        return bubble ? findItem(bubble, QStringLiteral("speakerLabel")) : nullptr;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return label(2) != nullptr; }, 10s));
    EXPECT_TRUE(label(0)->isVisible());
    EXPECT_EQ(label(1)->property("text").toString(), QStringLiteral("Speaker 2"));
    EXPECT_FALSE(label(2)->isVisible()) << "nobody known, nothing shown";

    QQuickItem *button = findItem(window->contentItem(), QStringLiteral("renameSpeakerButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    ScreenSupport::click(window, button);
    auto *dialog = page.find<QObject>(QStringLiteral("speakerRenameDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->property("opened").toBool(); }, 10s));
    auto *choice = dialog->findChild<QObject *>(QStringLiteral("speakerChoice"));
    auto *name = dialog->findChild<QObject *>(QStringLiteral("speakerName"));
    ASSERT_TRUE(choice && name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Speaker 1")) << "it opens on the first speaker";
    choice->setProperty("currentIndex", 1);
    name->setProperty("text", QStringLiteral("Frau Schäfer"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dialog->property("visible").toBool(); }, 10s));

    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return label(1) && label(1)->property("text").toString() == QStringLiteral("Frau Schäfer"); }, 10s));
    EXPECT_EQ(label(0)->property("text").toString(), QStringLiteral("Speaker 1"));
    const auto stored = page.store().transcription(page.taskId());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->segments[1].speaker, QStringLiteral("Frau Schäfer"));
}

TEST(TranscriptionDetailView, ExportSheetOffersEveryItemAndDragsFilesOut)
{
    DetailPage page(2);
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    auto *detail = page.find<DetailViewModel>(QStringLiteral("detail"));
    auto *sheet = page.find<QObject>(QStringLiteral("exportSheet"));
    ASSERT_TRUE(detail && sheet);
    detail->setPresentedExport(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return sheet->property("opened").toBool(); }, 10s));
    auto *items = page.find<QAbstractItemModel>(QStringLiteral("exportItems"));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->rowCount(), 9);

    // Dragging the SRT item writes its file, which travels as a URL.
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QQuickItem *srt = findItem(window->contentItem(), QStringLiteral("exportItem_0"));
    ASSERT_NE(srt, nullptr);
    const QPoint start = srt->mapToScene(QPointF(srt->width() / 2, srt->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // The platform's drag runs a loop of its own until the button is released.
    QTimer::singleShot(300, window, [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(80, 0)); });
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(window, start + QPoint(step * 10, 0));
    // Into the process's private folder there.
    const QString written = QDir(TemporaryFolder::path()).filePath(QStringLiteral("Interview 3.srt"));
    EXPECT_TRUE(written.startsWith(temp.path() + u'/'));
    EXPECT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(written); }, 5s));
    qputenv("TMPDIR", previousTemp);

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !detail->isPresentedExport(); }, 10s));

    // Keys reach the segments again once the sheet is gone, also after a click on Export.
    detail->setViewMode(QStringLiteral("segments"));
    QPointer<SegmentBrowserModel> browser;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (browser = page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser"))); }, 10s));
    auto *exportButton = page.find<QQuickItem>(QStringLiteral("exportButton"));
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(
        window, Qt::LeftButton, {},
        exportButton->mapToScene(QPointF(exportButton->width() / 2, exportButton->height() / 2)).toPoint());
    ASSERT_TRUE(TestSupport::waitFor([&] { return sheet->property("opened").toBool(); }, 10s));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !detail->isPresentedExport(); }, 10s));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(detail->isPresentedExport());
    EXPECT_TRUE(browser->player()->isPlaying());
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(browser->selectedId(), 1);
}

namespace {

using namespace ScreenSupport;

// The transcription screen of 200 segments on a wide window, in one mode.
struct Screen {
    explicit Screen(const char *mode)
    {
        Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QLatin1String(mode));
        window = page.open(1024);
        if (!window)
            return;
        detail = page.find<DetailViewModel>(QStringLiteral("detail"));
        sheet = page.find<QObject>(QStringLiteral("exportSheet"));
        const QString wanted = QLatin1String(mode) == QLatin1String("segments") ? QStringLiteral("bubble_0")
                                                                                : QStringLiteral("transcriptText");
        QObject *stack = window ? window->findChild<QObject *>(QStringLiteral("stack")) : nullptr;
        ready = detail && sheet && stack && TestSupport::waitFor([&] { return shown(window, wanted) != nullptr; }, 10s)
                && TestSupport::waitFor([&] { return !stack->property("busy").toBool(); }, 5s);
    }

    SegmentBrowserModel *browser() const { return page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser")); }
    QQuickItem *named(const QString &name) const { return shown(window, name); }
    QQuickItem *focused() const { return window->activeFocusItem(); }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) const { QTest::keyClick(window, Qt::Key(key), modifiers); }
    QQuickItem *flickable() const { return named(QStringLiteral("transcriptFlickable")); }
    qreal contentY() const { return flickable()->property("contentY").toReal(); }
    qreal bottom() const { return flickable()->property("contentHeight").toReal() - flickable()->height(); }
    bool popupOpen(const char *name) const
    {
        QObject *popup = object(window, QLatin1String(name));
        return popup && TestSupport::waitFor([&] { return popup->property("opened").toBool(); }, 5s);
    }
    bool sheetOpen() const
    {
        return TestSupport::waitFor([&] { return sheet->property("opened").toBool(); }, 5s);
    }
    bool sheetClosed() const
    {
        return TestSupport::waitFor([&] { return !sheet->property("visible").toBool(); }, 5s);
    }
    int depth() const { return window->findChild<QObject *>(QStringLiteral("stack"))->property("depth").toInt(); }
    // Export pressed by key: the sheet is open with its first item focused.
    bool openSheetByKey()
    {
        named(QStringLiteral("exportButton"))->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        return sheetOpen() && TestSupport::waitFor([&] { return hasVisualFocus(focused()); }, 5s);
    }

    // Save As of the first item chosen by keys: the dialog shows.
    bool openSaveAsByKey()
    {
        if (!openSheetByKey())
            return false;
        key(Qt::Key_Return); // the item's menu, at Save As
        QObject *menu = nullptr;
        if (!TestSupport::waitFor(
                [&] {
                    for (QQuickItem *item : items(window, QStringLiteral("exportItem_0"))) {
                        if (auto *m = item->findChild<QObject *>(QStringLiteral("exportItemMenu"));
                            m && m->property("opened").toBool())
                            menu = m;
                    }
                    return menu != nullptr;
                },
                5s))
            return false;
        key(Qt::Key_Return);
        return TestSupport::waitFor([&] { return nameField() != nullptr; }, 5s);
    }
    QQuickItem *nameField() const { return named(QStringLiteral("fileNameTextField")); }
    // The item of the dialog that holds its controls (a popup's own item).
    QQuickItem *saveDialogItem() const
    {
        QQuickItem *item = nameField();
        while (item && !item->inherits("QQuickPopupItem"))
            item = item->parentItem();
        return item;
    }
    bool inSaveDialog(QQuickItem *item) const
    {
        QQuickItem *dialog = saveDialogItem();
        return item && dialog && (item == dialog || dialog->isAncestorOf(item));
    }
    bool saveDialogShown() const
    {
        QObject *dialog = object(window, QStringLiteral("saveDialog"));
        return dialog && dialog->property("visible").toBool();
    }
    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    DetailPage page{200};
    QQuickWindow *window = nullptr;
    DetailViewModel *detail = nullptr;
    QObject *sheet = nullptr;
    bool ready = false;
};

struct DetailKeyCase {
    const char *effect;
    const char *mode;
    std::function<void(Screen &)> press;
    std::function<bool(Screen &)> holds;
};

QString focusedLabel(const Screen &s)
{
    return s.focused() ? s.focused()->property("label").toString() : QString();
}

} // namespace

// What keys and clicks do on the transcription screen and its export sheet.
TEST(TranscriptionDetailView, KeysDoWhatTheTableSays)
{
    const QList<DetailKeyCase> cases = {
        {"PageDown: the text scrolls a page", "transcript", [](Screen &s) { s.key(Qt::Key_PageDown); },
         [](Screen &s) { return s.contentY() > s.flickable()->height() / 2; }},
        {"Ctrl+End, Ctrl+Home: the end and the start of the text", "transcript",
         [](Screen &s) { s.key(Qt::Key_End, Qt::ControlModifier); },
         [](Screen &s) {
             const bool atEnd = s.bottom() > 0 && qAbs(s.contentY() - s.bottom()) < 1;
             s.key(Qt::Key_Home, Qt::ControlModifier);
             return atEnd && s.contentY() == 0;
         }},
        {"Right click on the text: a menu with Copy", "transcript",
         [](Screen &s) { click(s.window, s.flickable(), Qt::RightButton); },
         [](Screen &s) { return s.popupOpen("transcriptMenu"); }},
        {"Tab from the text: Export, with the focus ring", "transcript", [](Screen &s) { s.key(Qt::Key_Tab); },
         [](Screen &s) { return hasVisualFocus(s.named(QStringLiteral("exportButton"))); }},
        {"Escape: back to the screen before", "transcript", [](Screen &s) { s.key(Qt::Key_Escape); },
         [](Screen &s) { return TestSupport::waitFor([&] { return s.depth() == 1; }, 5s); }},
        {"Down, Space: the next segment, played", "segments",
         [](Screen &s) {
             s.key(Qt::Key_Down);
             s.key(Qt::Key_Space);
         },
         [](Screen &s) { return s.browser()->selectedId() == 1 && s.browser()->player()->isPlaying(); }},
        {"End, Home: the last segment, in view; the first again", "segments", [](Screen &s) { s.key(Qt::Key_End); },
         [](Screen &s) {
             const bool atEnd = s.browser()->selectedId() == 199
                                && TestSupport::waitFor([&] { return s.named(QStringLiteral("bubble_199")); }, 5s);
             s.key(Qt::Key_Home);
             return atEnd && s.browser()->selectedId() == 0;
         }},
        {"PageDown, PageUp: a screenful of segments on, and back", "segments",
         [](Screen &s) { s.key(Qt::Key_PageDown); },
         [](Screen &s) {
             const qint64 paged = s.browser()->selectedId();
             s.key(Qt::Key_PageUp);
             return paged > 1 && paged < 199 && s.browser()->selectedId() == 0;
         }},
        {"Ctrl+C: the selected segment's text on the clipboard", "segments",
         [](Screen &s) {
             s.key(Qt::Key_Down);
             s.key(Qt::Key_C, Qt::ControlModifier);
         },
         [](Screen &) { return QGuiApplication::clipboard()->text() == QLatin1String("Segment number 1."); }},
        {"Right click on a bubble: a menu with Copy", "segments",
         [](Screen &s) { click(s.window, s.named(QStringLiteral("bubble_2")), Qt::RightButton); },
         [](Screen &s) { return s.popupOpen("bubbleMenu"); }},
        {"Return on Export: the sheet, its first item with the focus ring", "segments", [](Screen &) {},
         [](Screen &s) { return s.openSheetByKey() && focusedLabel(s) == QLatin1String("SRT"); }},
        {"Down, Tab, Up in the sheet: from item to item", "segments",
         [](Screen &s) {
             s.openSheetByKey();
             s.key(Qt::Key_Down);
             s.key(Qt::Key_Tab);
             s.key(Qt::Key_Up);
         },
         [](Screen &s) { return hasVisualFocus(s.focused()) && focusedLabel(s) == QLatin1String("VTT"); }},
        {"Save As by keys: the name field has them, the name before the extension selected", "segments",
         [](Screen &s) { s.openSaveAsByKey(); },
         [](Screen &s) {
             return TestSupport::waitFor([&] { return s.focused() == s.nameField(); }, 5s)
                    && s.nameField()->property("selectedText").toString() == QLatin1String("Interview 3");
         }},
        {"Tab and Shift+Tab in Save As: round its own controls only", "segments",
         [](Screen &s) { s.openSaveAsByKey(); },
         [](Screen &s) {
             if (!TestSupport::waitFor([&] { return s.focused() == s.nameField(); }, 5s))
                 return false;
             QSet<QQuickItem *> visited;
             for (int i = 0; i < 12; ++i) {
                 s.key(i < 8 ? Qt::Key_Tab : Qt::Key_Backtab, i < 8 ? Qt::NoModifier : Qt::ShiftModifier);
                 if (!s.inSaveDialog(s.focused()))
                     return false;
                 visited.insert(s.focused());
             }
             return visited.size() >= 3 && s.saveDialogShown();
         }},
        {"Escape in Save As: the dialog closes, the sheet stays with its item; Escape again: the sheet", "segments",
         [](Screen &s) {
             s.openSaveAsByKey();
             TestSupport::waitFor([&] { return s.focused() == s.nameField(); }, 5s);
             s.key(Qt::Key_Escape);
         },
         [](Screen &s) {
             if (!TestSupport::waitFor([&] { return !s.saveDialogShown(); }, 5s)
                 || !s.sheet->property("opened").toBool()
                 || !TestSupport::waitFor([&] { return focusedLabel(s) == QLatin1String("SRT"); }, 5s))
                 return false;
             s.key(Qt::Key_Escape);
             return s.sheetClosed() && s.depth() == 2;
         }},
        {"A name typed in Save As: into the name field, before the extension", "segments",
         [](Screen &s) {
             s.openSaveAsByKey();
             TestSupport::waitFor([&] { return s.focused() == s.nameField(); }, 5s);
             s.type(QStringLiteral("/tmp/by hand"));
         },
         [](Screen &s) {
             const bool typed = s.nameField()->property("text").toString() == QLatin1String("/tmp/by hand.srt");
             s.key(Qt::Key_Escape);
             return typed && TestSupport::waitFor([&] { return !s.saveDialogShown(); }, 5s);
         }},
        {"The sheet closed under Save As takes the dialog with it", "segments",
         [](Screen &s) {
             s.openSaveAsByKey();
             QMetaObject::invokeMethod(s.sheet, "close");
         },
         [](Screen &s) { return s.sheetClosed() && TestSupport::waitFor([&] { return !s.saveDialogShown(); }, 5s); }},
        {"Space on Export: the sheet, its first item with the focus ring", "segments",
         [](Screen &s) {
             s.named(QStringLiteral("exportButton"))->forceActiveFocus(Qt::TabFocusReason);
             s.key(Qt::Key_Space);
         },
         [](Screen &s) {
             return s.sheetOpen() && TestSupport::waitFor([&] { return hasVisualFocus(s.focused()); }, 5s)
                    && focusedLabel(s) == QLatin1String("SRT");
         }},
        {"Down to the sheet's last item: scrolled into view", "segments",
         [](Screen &s) {
             s.window->resize(1024, 420);
             s.openSheetByKey();
             for (int i = 0; i < 8; ++i)
                 s.key(Qt::Key_Down);
         },
         [](Screen &s) {
             QQuickItem *flick = s.named(QStringLiteral("exportFlickable"));
             return focusedLabel(s) == QLatin1String("JSON") && flick
                    && TestSupport::waitFor([&] { return inside(s.focused(), flick); }, 5s);
         }},
        {"Tab round the screen: the segments take the keys again", "segments",
         [](Screen &s) {
             QQuickItem *segments = s.named(QStringLiteral("segmentBrowser"));
             s.key(Qt::Key_Tab);
             for (int i = 0; i < 8 && !segments->hasActiveFocus(); ++i)
                 s.key(Qt::Key_Tab);
         },
         [](Screen &s) {
             if (!s.named(QStringLiteral("segmentBrowser"))->hasActiveFocus())
                 return false;
             s.key(Qt::Key_Down);
             s.key(Qt::Key_Down);
             return s.browser()->selectedId() == 2;
         }},
        {"Down past the fold, on a low window too: the selected segment above the Export bar", "segments",
         [](Screen &s) {
             for (const int height : {700, 420}) {
                 s.window->resize(1024, height);
                 framesPass(s.window);
                 for (int i = 0; i < 6; ++i)
                     s.key(Qt::Key_Down);
             }
         },
         [](Screen &s) {
             const auto bottomOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
             QQuickItem *bar = s.named(QStringLiteral("exportBar"));
             const QString name = QStringLiteral("bubble_%1").arg(s.browser()->selectedId());
             return bar
                    && TestSupport::waitFor(
                        [&] {
                            QQuickItem *bubble = s.named(name);
                            return bubble && bottomOf(bubble) <= bar->mapToScene(QPointF()).y()
                                   && bubble->mapToScene(QPointF()).y() >= 0;
                        },
                        5s);
         }},
        {"The list shrinks under the selected segment (the find bar opens): it stays above the Export bar", "segments",
         [](Screen &s) {
             for (int i = 0; i < 12; ++i)
                 s.key(Qt::Key_Down);
             framesPass(s.window);
             s.key(Qt::Key_F, Qt::ControlModifier);
         },
         [](Screen &s) {
             const auto bottomOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
             QQuickItem *bar = s.named(QStringLiteral("exportBar"));
             const QString name = QStringLiteral("bubble_%1").arg(s.browser()->selectedId());
             return bar && s.named(QStringLiteral("findBar"))
                    && TestSupport::waitFor(
                        [&] {
                            QQuickItem *bubble = s.named(name);
                            return bubble && bottomOf(bubble) <= bar->mapToScene(QPointF()).y();
                        },
                        5s);
         }},
        {"A click on a segment cut off by the Export bar: it comes wholly into view", "segments",
         [](Screen &s) {
             // A window whose bar cuts a bubble in half.
             s.window->resize(1024, 730);
             framesPass(s.window);
             QQuickItem *bar = s.named(QStringLiteral("exportBar"));
             const qreal barTop = bar->mapToScene(QPointF()).y();
             for (int row = 0; row < 20; ++row) {
                 QQuickItem *bubble = s.named(QStringLiteral("bubble_%1").arg(row));
                 if (!bubble)
                     continue;
                 const qreal top = bubble->mapToScene(QPointF()).y();
                 if (top < barTop - 8 && top + bubble->height() > barTop) {
                     QTest::mouseClick(s.window, Qt::LeftButton, {},
                                       bubble->mapToScene(QPointF(bubble->width() / 2, 4)).toPoint());
                     return;
                 }
             }
         },
         [](Screen &s) {
             const auto bottomOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
             QQuickItem *bar = s.named(QStringLiteral("exportBar"));
             const QString name = QStringLiteral("bubble_%1").arg(s.browser()->selectedId());
             return s.browser()->selectedId() > 0
                    && TestSupport::waitFor(
                        [&] {
                            QQuickItem *bubble = s.named(name);
                            return bubble && bottomOf(bubble) <= bar->mapToScene(QPointF()).y();
                        },
                        5s);
         }},
        {"Typing in the segment at the list's foot: as it grows it stays above the Export bar", "segments",
         [](Screen &s) {
             for (int i = 0; i < 12; ++i)
                 s.key(Qt::Key_Down);
             framesPass(s.window);
             s.key(Qt::Key_F2);
             TestSupport::waitFor([&] { return s.detail->editor()->isEditing(); }, 5s);
             for (int i = 0; i < 3; ++i)
                 s.key(Qt::Key_Return, Qt::ShiftModifier);
         },
         [](Screen &s) {
             const auto bottomOf = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
             QQuickItem *bar = s.named(QStringLiteral("exportBar"));
             const QString name = QStringLiteral("bubble_%1").arg(s.browser()->selectedId());
             return s.detail->editor()->isEditing()
                    && TestSupport::waitFor(
                        [&] {
                            QQuickItem *bubble = s.named(name);
                            return bubble && bottomOf(bubble) <= bar->mapToScene(QPointF()).y();
                        },
                        5s);
         }},
        {"Return on an item: its menu at the first entry; Escape: back to the item", "segments",
         [](Screen &s) {
             s.openSheetByKey();
             s.key(Qt::Key_Return);
         },
         [](Screen &s) {
             QObject *menu = nullptr;
             const bool opened = TestSupport::waitFor(
                 [&] {
                     for (QQuickItem *item : items(s.window, QStringLiteral("exportItem_0"))) {
                         if (auto *m = item->findChild<QObject *>(QStringLiteral("exportItemMenu"));
                             m && m->property("opened").toBool())
                             menu = m;
                     }
                     return menu != nullptr;
                 },
                 5s);
             if (!opened || menu->property("currentIndex").toInt() < 0)
                 return false;
             s.key(Qt::Key_Escape);
             return TestSupport::waitFor([&] { return !menu->property("visible").toBool(); }, 5s)
                    && s.sheet->property("opened").toBool()
                    && TestSupport::waitFor([&] { return focusedLabel(s) == QLatin1String("SRT"); }, 5s);
         }},
        {"Escape in the sheet: it closes, the segments have the keys again", "segments",
         [](Screen &s) {
             s.openSheetByKey();
             s.key(Qt::Key_Escape);
         },
         [](Screen &s) {
             if (!s.sheetClosed() || s.depth() != 2)
                 return false;
             s.key(Qt::Key_Down);
             return s.browser()->selectedId() == 1;
         }},
        {"A click on a sheet item leaves the segment beneath alone", "segments",
         [](Screen &s) {
             s.detail->setPresentedExport(true);
             s.sheetOpen();
             click(s.window, s.named(QStringLiteral("exportItem_1")));
         },
         [](Screen &s) {
             QTest::qWait(200); // nothing to wait for: a selection would have come by now
             return s.browser()->selectedId() == 0;
         }},
        {"A click beside the sheet closes it and selects nothing", "segments",
         [](Screen &s) {
             s.detail->setPresentedExport(true);
             s.sheetOpen();
             click(s.window, s.named(QStringLiteral("bubble_1")));
         },
         [](Screen &s) { return s.sheetClosed() && s.browser()->selectedId() == 0; }},
    };
    // PARLUNE_TEST_CASE=TEXT runs only the cases whose effect says TEXT.
    const QByteArray only = qgetenv("PARLUNE_TEST_CASE");
    for (const DetailKeyCase &c : cases) {
        if (!only.isEmpty() && !QByteArray(c.effect).contains(only))
            continue;
        SCOPED_TRACE(c.effect);
        Screen screen(c.mode);
        ASSERT_TRUE(screen.ready);
        c.press(screen);
        EXPECT_TRUE(c.holds(screen)) << c.effect << "; focus on "
                                     << (screen.focused() ? qPrintable(screen.focused()->objectName()) : "nothing")
                                     << " " << (screen.focused() ? screen.focused()->metaObject()->className() : "");
    }
}

// After the list was scrolled far away, or from one end to the other, the
// selected bubble ends up in view, whatever the heights of those between.
TEST(TranscriptionDetailView, TheSelectionIsScrolledIntoViewAmongSixHundredBubbles)
{
    // Every seventh segment runs over several lines, every fifth is a word.
    DetailPage page(600, [](int i) {
        if (i % 7 == 3)
            return QStringLiteral("A long segment number %1 that runs on and on. ").arg(i).repeated(6);
        return i % 5 == 0 ? QStringLiteral("Yes.") : QStringLiteral("Segment number %1.").arg(i);
    });
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("segments"));
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    SegmentBrowserModel *browser = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (browser = page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser"))); }, 10s));
    QQuickItem *list = nullptr;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            list = shown(window, QStringLiteral("bubble_0"));
            return list != nullptr;
        },
        10s));
    list = list->parentItem()->parentItem(); // bubble → content item → list
    const auto inView = [&](int row) {
        QQuickItem *bubble = shown(window, QStringLiteral("bubble_%1").arg(row));
        return bubble && inside(bubble, list);
    };
    const auto settlesOn = [&](int row) {
        // At rest, with no animated scroll under way, and still in view once
        // the bubbles made meanwhile have been laid out.
        return TestSupport::waitFor(
                   [&] {
                       return inView(row) && !list->property("moving").toBool()
                              && list->property("scrollTarget").toInt() < 0;
                   },
                   5s)
               && framesPass(window) && inView(row);
    };

    // The list scrolled to its far end by hand; a step selects segment 1.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_FALSE(inView(0));
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(browser->selectedId(), 1);
    EXPECT_TRUE(settlesOn(1)) << "a step after a long scroll";

    // From one end to the other and back, then steps near each end.
    for (const int row : {599, 0, 598, 300, 3, 597}) {
        SCOPED_TRACE(row);
        browser->select(row);
        EXPECT_TRUE(settlesOn(row));
    }
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window, Qt::Key_Up);
        EXPECT_TRUE(settlesOn(browser->selectedId())) << "step to " << browser->selectedId();
    }
}

// A recording that moved: the text shows and the excerpt player says the
// recording is missing; "Locate…" and a file chosen in the dialog bring it
// back, and the task keeps its new place.
TEST(TranscriptionDetailView, LocateFindsARecordingThatMoved)
{
    DetailPage page(3);
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("segments"));
    const QString moved = page.moveRecording();
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    QPointer<SegmentBrowserModel> browser;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (browser = page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser"))); }, 10s));
    EXPECT_FALSE(browser->hasAudio());
    QQuickItem *bar = findItem(window->contentItem(), QStringLiteral("missingRecordingBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QQuickItem *locate = findItem(window->contentItem(), QStringLiteral("locateButton"));
    ASSERT_TRUE(locate && locate->isVisible()) << "the excerpt player offers Locate…";

    QTest::mouseClick(window, Qt::LeftButton, {},
                      locate->mapToScene(QPointF(locate->width() / 2, locate->height() / 2)).toPoint());
    auto *dialog = page.find<QObject>(QStringLiteral("locateDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return dialog->property("visible").toBool(); }, 10s))
        << "the file dialog opens";
    // What choosing the file in the dialog hands the page.
    auto *detailPage = page.find<QQuickItem>(QStringLiteral("detailPage"));
    ASSERT_NE(detailPage, nullptr);
    QMetaObject::invokeMethod(dialog, "close");
    QMetaObject::invokeMethod(detailPage, "recordingChosen", Q_ARG(QVariant, QUrl::fromLocalFile(moved)));
    ASSERT_TRUE(TestSupport::waitFor([&] { return browser->hasAudio(); }, 10s)) << "the recording is found again";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(page.store().tasks().first().fileURL, QUrl::fromLocalFile(moved));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(TestSupport::waitFor([&] { return browser->player()->isPlaying(); }, 10s)) << "and its excerpts play";
}

// The corrections by keys alone: typing in a segment, moving on with Return,
// splitting, merging, deleting and inserting, nudging times, find and
// replace, and undo back to the start; the store holds each step at once.
TEST(TranscriptionDetailView, TheTranscriptIsCorrectedByKeys)
{
    DetailPage page(4);
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("segments"));
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    QPointer<SegmentBrowserModel> browser;
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return (browser = page.find<SegmentBrowserModel>(QStringLiteral("regularBrowser"))); }, 10s));
    auto *detail = page.find<DetailViewModel>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    TranscriptionEditor *editor = detail->editor();
    const QUuid taskId = page.store().tasks().first().id;
    const auto stored = [&] { return page.store().transcription(taskId); };
    const std::shared_ptr<const Transcription> original = stored();
    const auto textOf = [&](int row) { return trimmedText(stored()->segments.value(row).text); };
    const auto type = [&](const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    };
    // Typing ended: the keys are the browser's again.
    const auto backInList = [&] {
        return TestSupport::waitFor(
            [&] {
                QQuickItem *focus = window->activeFocusItem();
                return focus && focus->objectName() != u"segmentEditor"_qs && !editor->isEditing();
            },
            5s);
    };
    const auto typeIn = [&](const QString &text) {
        QTest::keySequence(window, QKeySequence::SelectAll);
        type(text);
    };

    // F2 types in the selected segment; Return commits and moves on; Escape gives up.
    QTest::keyClick(window, Qt::Key_F2);
    ASSERT_TRUE(TestSupport::waitFor([&] { return editor->isEditing(); }, 5s));
    EXPECT_EQ(editor->editingId(), 0);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"segmentEditor"_qs; },
        5s));
    typeIn(QStringLiteral("Segment number zero."));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(textOf(0), QStringLiteral("Segment number zero."));
    ASSERT_TRUE(TestSupport::waitFor([&] { return editor->editingId() == 1; }, 5s)) << "on to the next segment";
    typeIn(QStringLiteral("thrown away"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(backInList());
    EXPECT_EQ(textOf(1), QStringLiteral("Segment number 1."));
    EXPECT_TRUE(detail->summary().endsWith(u" · Edited"_qs));

    // Ctrl+Return splits at the cursor ("Segment |number 1.").
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitFor([&] { return editor->editingId() == 1; }, 5s));
    QTest::keyClick(window, Qt::Key_Home);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(stored()->segments.size(), 5);
    EXPECT_EQ(textOf(1), QStringLiteral("Segment"));
    EXPECT_EQ(textOf(2), QStringLiteral("number 1."));
    EXPECT_EQ(stored()->segments[1].endTime, 100 + 90 * 8 / 17) << "in proportion to the characters";

    // In the list: Ctrl+M merges with the next, Delete removes, Insert adds.
    ASSERT_TRUE(backInList());
    browser->select(stored()->segments[1].id);
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(textOf(1), QStringLiteral("Segment number 1."));
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(stored()->segments.size(), 3);
    EXPECT_EQ(textOf(1), QStringLiteral("Segment number 2."));
    QTest::keyClick(window, Qt::Key_Insert);
    ASSERT_TRUE(TestSupport::waitFor([&] { return editor->isEditing(); }, 5s));
    type(QStringLiteral("Added"));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(textOf(2), QStringLiteral("Added"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(backInList());

    // Ctrl+Right moves the start by 100 ms, Ctrl+Shift+Right the end; an end
    // past the next start ("Added" follows at once) is refused with a message.
    browser->select(stored()->segments[1].id);
    const std::int64_t start = stored()->segments[1].startTime;
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(stored()->segments[1].startTime, start + 10);
    QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(stored()->segments[1].startTime, start);
    const std::int64_t end = stored()->segments[1].endTime;
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored()->segments[1].endTime, end) << "refused, not moved";
    EXPECT_FALSE(editor->message().isEmpty());

    // Ctrl+H: find "segment", replace all with "Part", one undo step.
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"findField"_qs; }, 5s));
    type(QStringLiteral("segment"));
    EXPECT_EQ(editor->matchCount(), 3);
    QTest::keyClick(window, Qt::Key_F3);
    EXPECT_EQ(editor->currentMatch(), 1);
    editor->setReplaceText(QStringLiteral("Part"));
    auto *replaceAll = page.find<QQuickItem>(QStringLiteral("replaceAllButton"));
    ASSERT_NE(replaceAll, nullptr);
    QMetaObject::invokeMethod(replaceAll, "clicked");
    EXPECT_EQ(textOf(0), QStringLiteral("Part number zero."));
    EXPECT_EQ(editor->matchCount(), 0);
    QTest::keyClick(window, Qt::Key_Escape);

    // Undo to the start gives the engine's result back, redo all of it again.
    const std::shared_ptr<const Transcription> edited = stored();
    int steps = 0;
    while (editor->canUndo()) {
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_LT(++steps, 20);
    }
    EXPECT_EQ(steps, 9);
    EXPECT_EQ(stored()->segments, original->segments);
    EXPECT_FALSE(stored()->edited);
    EXPECT_FALSE(detail->summary().endsWith(u" · Edited"_qs));
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(stored()->segments, edited->segments);
    EXPECT_EQ(detail->segments()->segments(), edited->segments) << "the list shows what the store holds";
}

// In the running text a find selects its current match, and a click on a
// sentence types in its segment, shown among the segments.
TEST(TranscriptionDetailView, TheRunningTextFindsAndOpensSegmentsForTyping)
{
    DetailPage page(4);
    Preference::shared().store().setValue(QLatin1String(Preference::detailViewModeKey), QStringLiteral("transcript"));
    QQuickWindow *window = page.open(1024);
    ASSERT_NE(window, nullptr);
    auto *detail = page.find<DetailViewModel>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    QQuickItem *text = nullptr;
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return (text = findItem(window->contentItem(), u"transcriptText"_qs)); }, 10s));

    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"findField"_qs; }, 5s));
    for (const char c : std::string("number 2"))
        QTest::keyClick(window, c);
    EXPECT_EQ(detail->editor()->matchCount(), 1);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(text->property("selectedText").toString(), QStringLiteral("number 2"));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(detail->editor()->findText(), QString()) << "closing the bar ends the find";

    const int at = detail->textPositionOfSegment(2) + 3;
    QRectF box;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, at));
    QTest::mouseClick(window, Qt::LeftButton, {}, text->mapToScene(box.center()).toPoint());
    ASSERT_TRUE(TestSupport::waitFor([&] { return detail->editor()->isEditing(); }, 5s));
    EXPECT_EQ(detail->editor()->editingId(), 2);
    EXPECT_EQ(detail->viewMode(), QStringLiteral("segments"));
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == u"segmentEditor"_qs; },
        5s));
}
