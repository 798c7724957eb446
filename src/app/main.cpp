#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include <memory>

#include "AppInfo.h"
#include "ColorScheme.h"
#include "DesktopPortal.h"
#include "DesktopSession.h"
#include "MainScreenModel.h"
#include "ModelLibrary.h"
#include "RecorderModel.h"
#include "SingleInstance.h"
#include "Translations.h"
#include "engine/TranscriptionQueue.h"
#include "library/TranscriptionLibrary.h"
#include "model/NativePath.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "model/TemporaryFolder.h"
#include "model/TerminationSignals.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

// The program's own arguments. Qt's (-platform, -reverse, …) are not taken:
// a file may have such a name, and the window is this program's to set up.
QStringList programArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    return arguments;
}

// Parses the command line, answering --help and --version without a display;
// the files named, as URLs that keep the bytes the system passed (names need
// not be UTF-8).
QList<QUrl> parseArguments(int argc, char **argv, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Transcribes the speech in audio and video files on this computer."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QCoreApplication::translate("main", "Audio or video files to add to the list."),
                                 QStringLiteral("[FILE...]"));
    parser.process(arguments);
    QList<QUrl> files;
    for (const QByteArray &argument : NativePath::arguments(argc, argv, parser.positionalArguments()))
        files.append(NativePath::urlFromArgument(argument));
    return files;
}

// Whether the command line holds an option: the only ones are help and
// version, which end the program, as a mistaken one does. A file whose name
// starts with "-" follows "--".
bool needsNoWindow(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return false;
        if (argument.size() > 1 && argument.startsWith(QLatin1Char('-')))
            return true;
    }
    return false;
}

void bringToFront(QQmlApplicationEngine &engine)
{
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0))) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

} // namespace

int main(int argc, char **argv)
{
    TerminationSignals::catchFromStart();
    TemporaryFolder::provideRuntimeFolder();
    const QStringList arguments = programArguments(argc, argv);
    if (needsNoWindow(arguments)) {
        // Help, version and a mistaken option are answered without a
        // display, and end the program: Qt's accessibility bridge shows
        // screen readers no window of a QGuiApplication that follows another
        // application object in the same process, so the window's run makes
        // none before its own.
        QCoreApplication commandLine(argc, argv);
        AppInfo::setUpApplication();
        installTranslations();
        parseArguments(argc, argv, arguments);
        return 0;
    }
    DesktopPortal::preferPortalFileDialogs();

    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    DesktopPortal::forgetChoice();
    AppInfo::setUpApplication();
    installTranslations();
    const QList<QUrl> files = parseArguments(argc, argv, arguments);
    // From here on a signal is taken as a quit, also while the engine loads
    // (the window's event loop acts on it once it runs), so the temporary
    // folder goes with the program.
    TerminationSignals termination;

    SingleInstance instance;
    switch (instance.claim(files)) {
    case SingleInstance::Claim::handedOver: return 0;
    case SingleInstance::Claim::unanswered:
        // A second window would transcribe what the first adds once it answers.
        std::fputs("parlune: Parlune is already running but does not answer; nothing was handed over.\n", stderr);
        return 1;
    case SingleInstance::Claim::first:
    case SingleInstance::Claim::alone: break;
    }
    TemporaryFolder::removeStaleFolders();

    // The objects the screens observe, made in the order they build on each
    // other and gone in the opposite one: the window first, the library
    // last, once every write the others caused has landed.
    Preference &preference = Preference::shared();
    TaskStore store;
    TranscriptionLibrary library(LibraryDatabase::defaultPath(), preference.keepTranscriptions());
    library.follow(&store);
    QObject::connect(&preference, &Preference::keepTranscriptionsChanged, &library,
                     [&] { library.setKeeping(preference.keepTranscriptions()); });
    // The engine starts here, on the main thread, before the window shows.
    TranscriptionQueue queue(&store);
    ModelLibrary models(&queue, &preference);
    MainScreenModel screen(&store, &queue, &library, &models, &preference);
    RecorderModel recorder(&store, &queue, &preference);
    recorder.refreshInputs();
    recorder.recoverUnfinished();
    screen.setRecorder(&recorder);

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ColorScheme colorScheme(QDBusConnection::sessionBus());
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("screenModel"), QVariant::fromValue(&screen)},
                                 {QStringLiteral("colorScheme"), QVariant::fromValue(&colorScheme)}});
    engine.load(QUrl(QStringLiteral("qrc:/Parlune/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // Files named on the command line, here or by a later start, are added
    // as if dropped onto the window.
    if (!files.isEmpty())
        screen.dropFiles(files);
    QObject::connect(&instance, &SingleInstance::activated, &app, [&engine, &screen](const QList<QUrl> &more) {
        if (!more.isEmpty())
            screen.dropFiles(more);
        bringToFront(engine);
    });

    // The desktop hears of the queue's work: progress on the task bar, no
    // suspend while it runs, a notification when it ends unseen.
    DesktopSession desktop(&store, QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0))) {
        desktop.setWindowActive(window->isActive());
        QObject::connect(window, &QWindow::activeChanged, &desktop,
                         [&desktop, window] { desktop.setWindowActive(window->isActive()); });
    }
    QObject::connect(&desktop, &DesktopSession::windowRequested, &app, [&engine] { bringToFront(engine); });

    // A logout or a terminal's end quits without the window's question: the
    // running task is cancelled and its worker joined before the program
    // ends, and the library keeps it as interrupted.
    // (exit, not quit: Qt's quit first closes the windows, and the window
    // refuses while transcriptions run, to ask.)
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::exit(0); });
    // A recording is finished and kept before the queue stops.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&screen, &recorder] {
        recorder.shutDown();
        screen.shutDown();
    });
    return QGuiApplication::exec();
}
