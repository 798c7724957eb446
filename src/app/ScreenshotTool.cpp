// Renders the main screen in its typical states into PNG files, with a task
// list prepared in every state and no engine running. Used by
// scripts/screenshots.sh under a virtual display.
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <functional>
#include <iostream>

#include "AppInfo.h"
#include "ColorScheme.h"
#include "MainScreenModel.h"
#include "TaskListModel.h"
#include "Translations.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "library/TranscriptionLibrary.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

std::chrono::seconds clockOffset{0};

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TranscriptionTask task(const QString &name, FileType type, qint64 size, double duration, State state)
{
    TranscriptionTask t;
    t.id = QUuid::createUuid();
    t.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Recordings/") + name);
    t.fileType = std::move(type);
    t.fileSize = size;
    t.duration = duration;
    t.state = std::move(state);
    return t;
}

// One task in each state a row can show.
void fillTasks(MainScreenModel *screen)
{
    TaskStore *store = screen->store();
    screen->tasks()->setClock([] { return std::chrono::steady_clock::now() + clockOffset; });

    Transcription transcription;
    transcription.fileName = QStringLiteral("Keynote rehearsal.mp4");
    const QStringList texts = {QStringLiteral(" Good morning, everyone, and welcome to the rehearsal."),
                               QStringLiteral(" Today we look at the quarterly budget and the roadmap."),
                               QStringLiteral(" Dr. Lange will present the budget figures after the break.")};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Segment segment;
        segment.index = segment.id = i;
        segment.startTime = i * 500;
        segment.endTime = i * 500 + 450;
        segment.text = texts[i];
        transcription.segments.append(segment);
    }
    store->append(task(QStringLiteral("Interview with Dr. Lange.m4a"), FileType::audio(QStringLiteral("m4a")),
                       18'432'000, 1421, State::notStarted()));
    store->append(task(QStringLiteral("Team meeting 2024-05-14.mp4"), FileType::movie(QStringLiteral("mp4")),
                       248'900'000, 3312, State::queued()));
    store->append(task(QStringLiteral("Lecture – Thermodynamics.MOV"), FileType::movie(QStringLiteral("MOV")),
                       96'200'000, 2710, State::queued()));
    store->append(task(QStringLiteral("Podcast episode 12.mp3"), FileType::audio(QStringLiteral("mp3")), 41'800'000,
                       2614, State::loading()));
    // The estimate needs progress spread over time: the first value is
    // recorded 100 seconds in the past.
    clockOffset = std::chrono::seconds(-100);
    TranscriptionTask running = task(QStringLiteral("Voice memo.wav"), FileType::audio(QStringLiteral("wav")),
                                     5'300'000, 166, State::progress(0.12));
    store->append(running);
    clockOffset = std::chrono::seconds(0);
    store->setState(running.id, State::progress(0.47));
    store->append(task(QStringLiteral("Keynote rehearsal.mp4"), FileType::movie(QStringLiteral("mp4")), 152'000'000,
                       1260, State::done()),
                  std::make_shared<const Transcription>(transcription));
    store->append(
        task(QStringLiteral("Corrupted recording.ogg"), FileType::audio(QStringLiteral("ogg")), 880'000, 54,
             State::error(QCoreApplication::translate("LocalTranscriptionSession", "Transcription failed."))));
    store->append(task(QStringLiteral("Field notes.caf"), FileType::audio(QStringLiteral("caf")), 2'100'000, 95,
                       State::canceled()));
    store->append(task(QStringLiteral("Slides.pdf"), FileType::unsupported(QStringLiteral("pdf")), 3'400'000, 0,
                       State::notStarted()));
}

struct Scene {
    const char *name;
    bool engineError;
    bool tasks;
    std::function<void(QObject *root)> prepare;
};

// Items by object name in the window's visual tree (delegates and popups
// have no QObject parent to find them by).
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

QList<QQuickItem *> items(QObject *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        collect(window->contentItem(), name, found);
    return found;
}

QQuickItem *item(QObject *root, const char *objectName)
{
    const QList<QQuickItem *> found = items(root, QLatin1String(objectName));
    if (found.isEmpty())
        std::cerr << "no item " << objectName << std::endl;
    return found.value(0);
}

QQuickItem *rowOf(QObject *root, const QString &fileName)
{
    for (QQuickItem *row : items(root, QStringLiteral("taskRow"))) {
        if (row->property("text").toString() == fileName)
            return row;
    }
    std::cerr << "no row " << qPrintable(fileName) << std::endl;
    return nullptr;
}

const QList<Scene> &scenes()
{
    static const QList<Scene> list = {
        {"empty", false, false, {}},
        {"tasks", false, true, {}},
        {"error-popover", false, true,
         [](QObject *root) {
             if (QQuickItem *row = rowOf(root, QStringLiteral("Corrupted recording.ogg")))
                 QMetaObject::invokeMethod(row, "openErrorPopover");
         }},
        {"notice", false, true,
         [](QObject *root) {
             if (auto *screen = root->property("screenModel").value<MainScreenModel *>())
                 screen->dropFiles(
                     {QUrl::fromLocalFile(QStringLiteral("/home/user/Recordings/Missing interview.m4a"))});
         }},
        {"keyboard-focus", false, true,
         [](QObject *root) {
             if (QQuickItem *row = rowOf(root, QStringLiteral("Keynote rehearsal.mp4")))
                 row->forceActiveFocus(Qt::TabFocusReason);
         }},
        {"engine-banner", true, false, {}},
        {"engine-banner-tasks", true, true, {}},
        {"wrong-model-file", true, false,
         [](QObject *root) {
             // A file that is no model, chosen as the speech model: the banner says what it is.
             static QTemporaryDir folder;
             const QString path = folder.filePath(QStringLiteral("notes.bin"));
             QFile file(path);
             if (file.open(QIODevice::WriteOnly))
                 file.write("Shopping list: milk, bread.\n");
             file.close();
             if (auto *screen = root->property("screenModel").value<MainScreenModel *>())
                 screen->models()->chooseFile(QUrl::fromLocalFile(path));
         }},
        {"language-menu", false, true,
         [](QObject *root) {
             if (QQuickItem *button = item(root, "languageButton"))
                 QMetaObject::invokeMethod(button, "clicked");
         }},
        {"transcribe-menu", false, true,
         [](QObject *root) {
             if (QQuickItem *button = item(root, "transcribeButton"))
                 QMetaObject::invokeMethod(button, "menuRequested");
         }},
        {"import-menu", false, true,
         [](QObject *root) {
             if (QQuickItem *button = item(root, "importButton"))
                 QMetaObject::invokeMethod(button, "clicked");
         }},
        {"settings", false, true,
         [](QObject *root) {
             if (auto *sheet = root->property("settingsSheet").value<QObject *>())
                 QMetaObject::invokeMethod(sheet, "open");
         }},
        {"search", false, true,
         [](QObject *root) {
             if (QQuickItem *field = item(root, "searchField"))
                 field->setProperty("text", QStringLiteral("budget"));
         }},
        {"undo-notice", false, true,
         [](QObject *root) {
             if (auto *screen = root->property("screenModel").value<MainScreenModel *>())
                 screen->remove(screen->store()->tasks().at(1).id.toString(QUuid::WithoutBraces));
         }},
        {"quit-question", false, true,
         [](QObject *root) {
             if (auto *dialog = root->property("quitDialog").value<QObject *>())
                 QMetaObject::invokeMethod(dialog, "open");
         }},
        {"file-dialog", false, false,
         [](QObject *root) {
             // A folder with supported files in any letter case and one that is not.
             static QTemporaryDir folder;
             for (const char *name : {"Interview.mp3", "LECTURE.MOV", "memo.Wav", "notes.txt", "Slides.pdf"}) {
                 QFile file(folder.filePath(QLatin1String(name)));
                 file.open(QIODevice::WriteOnly);
             }
             if (auto *dialog = root->property("filesDialog").value<QObject *>()) {
                 dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
                 QMetaObject::invokeMethod(dialog, "open");
             }
         }},
        {"failed-row-menu", false, true,
         [](QObject *root) {
             if (QQuickItem *row = rowOf(root, QStringLiteral("Corrupted recording.ogg")))
                 QMetaObject::invokeMethod(row, "openContextMenu", Q_ARG(QVariant, 40), Q_ARG(QVariant, 30));
         }},
        {"selection", false, true,
         [](QObject *root) {
             if (auto *screen = root->property("screenModel").value<MainScreenModel *>())
                 screen->selectRange(2, 5);
         }},
        {"batch-export", false, true,
         [](QObject *root) {
             auto *screen = root->property("screenModel").value<MainScreenModel *>();
             QQuickItem *page = item(root, "mainPage");
             if (screen && page) {
                 screen->selectRange(2, 5);
                 QMetaObject::invokeMethod(page, "openBatchExport");
             }
         }},
        {"review-prompt", false, true,
         [](QObject *root) {
             if (auto *toast = root->findChild<QObject *>(QStringLiteral("reviewToast")))
                 QMetaObject::invokeMethod(toast, "show");
         }},
    };
    return list;
}

bool shoot(const Scene &scene, QSize size, const QString &file, bool dark)
{
    // The program's objects, with a prepared list, no engine and a library that keeps nothing.
    TaskStore store;
    TranscriptionLibrary library(QString(), false);
    library.follow(&store);
    TranscriptionQueue::ControllerFactory controller =
        [engineError = scene.engineError]() -> std::shared_ptr<TranscriptionController> {
        if (engineError)
            throw TranscriptionControllerError{TranscriptionControllerError::Kind::modelMissingFromBundle, {}, {}};
        return {};
    };
    TranscriptionQueue queue(&store, controller, [](const auto &) { return nullptr; });
    ModelLibrary models(&queue, &Preference::shared());
    MainScreenModel model(&store, &queue, &library, &models, &Preference::shared());
    MainScreenModel *screen = &model;

    // No portal: the look is the one asked for.
    ColorScheme colorScheme{QDBusConnection(QString())};
    colorScheme.setDark(dark);
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("screenModel"), QVariant::fromValue(screen)},
                                 {QStringLiteral("colorScheme"), QVariant::fromValue(&colorScheme)}});
    engine.load(QUrl(QStringLiteral("qrc:/Parlune/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->resize(size);
    if (scene.tasks)
        fillTasks(screen);
    settle(700);
    if (scene.prepare) {
        scene.prepare(window);
        settle(700);
    }
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(file)) {
        std::cerr << "could not write " << qPrintable(file) << std::endl;
        return false;
    }
    std::cout << qPrintable(file) << std::endl;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The tool must not touch the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QGuiApplication app(argc, argv);
    AppInfo::setUpApplication();
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("dir"),
                      QStringLiteral("screenshots")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size, repeatable."), QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("locale"), QStringLiteral("UI language, e.g. de."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("dark"), QStringLiteral("The dark look, as a desktop that prefers it asks.")});
    parser.addPositionalArgument(QStringLiteral("scenes"), QStringLiteral("Scenes to render (default: all)."));
    parser.process(app);

    // English too has a translation: the Linux desktop's words for a few texts.
    const QLocale locale = parser.isSet(QStringLiteral("locale")) ? QLocale(parser.value(QStringLiteral("locale")))
                                                                  : QLocale(QLocale::English);
    QLocale::setDefault(locale);
    installTranslations(locale);
    QStringList sizes = parser.values(QStringLiteral("size"));
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1024x768"), QStringLiteral("390x844")};
    const QString out = parser.value(QStringLiteral("out"));
    QDir().mkpath(out);
    const QStringList wanted = parser.positionalArguments();
    const bool dark = parser.isSet(QStringLiteral("dark"));
    const QString suffix =
        (parser.isSet(QStringLiteral("locale")) ? u'-' + parser.value(QStringLiteral("locale")) : QString())
        + (dark ? QStringLiteral("-dark") : QString());

    bool ok = true;
    for (const QString &sizeText : sizes) {
        const QStringList parts = sizeText.split(u'x');
        const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
        if (size.isEmpty()) {
            std::cerr << "bad size " << qPrintable(sizeText) << std::endl;
            return 2;
        }
        for (const Scene &scene : scenes()) {
            if (!wanted.isEmpty() && !wanted.contains(QLatin1String(scene.name)))
                continue;
            const QString file =
                QDir(out).filePath(QStringLiteral("%1-%2%3.png").arg(QLatin1String(scene.name), sizeText, suffix));
            ok = shoot(scene, size, file, dark) && ok;
        }
    }
    return ok ? 0 : 1;
}
