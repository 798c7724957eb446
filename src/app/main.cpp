#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include <memory>
#include <vector>

#include "AppInfo.h"
#include "ColorScheme.h"
#include "DesktopPortal.h"
#include "DesktopSession.h"
#include "MainScreenModel.h"
#include "ModelLibrary.h"
#include "RecorderModel.h"
#include "SingleInstance.h"
#include "Translations.h"
#include "cli/CommandLine.h"
#include "cli/HelpText.h"
#include "cli/ProgramReference.h"
#include "engine/TranscriptionQueue.h"
#include "library/TranscriptionLibrary.h"
#include "model/NativePath.h"
#include "model/Preference.h"
#include "model/TaskStore.h"
#include "model/TemporaryFolder.h"
#include "model/TerminationSignals.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

// The command line as the application's options read it. Qt's own options
// (-platform, -reverse, ...) are taken before "--" only and handed to Qt; a
// file may have such a name after "--".
struct StartArguments {
    explicit StartArguments(int argc, char **argv)
        : line(ProgramReference::application().parserOptions(0)),
          parsed(line.parse(CommandLine::programArguments(argc, argv)))
    {
        qtArguments.append(QByteArray(argv[0]));
        for (const ProgramReference::Option &option : ProgramReference::application().options) {
            const QString name = QString::fromLatin1(option.name);
            if (!option.forQt || !line.isSet(name))
                continue;
            qtArguments.append('-' + name.toLatin1());
            if (option.argument)
                qtArguments.append(line.bytes(name));
        }
        for (QByteArray &argument : qtArguments)
            qtArgv.push_back(argument.data());
        qtArgv.push_back(nullptr);
        qtArgc = int(qtArguments.size());
    }

    // Help, version and a mistaken option end the program without a window.
    bool endsAtOnce() const
    {
        return !parsed || line.isSet(QStringLiteral("help")) || line.isSet(QStringLiteral("version"));
    }

    // The files named, as URLs that keep the bytes the system passed (names
    // need not be UTF-8).
    QList<QUrl> files() const
    {
        QList<QUrl> urls;
        for (const QByteArray &argument : line.positional())
            urls.append(NativePath::urlFromArgument(argument));
        return urls;
    }

    CommandLine line;
    bool parsed;
    QList<QByteArray> qtArguments; // the program's name first
    std::vector<char *> qtArgv;
    int qtArgc = 0;
};

// The answer to help, version or a mistaken option, and the exit status.
int answerWithoutWindow(const StartArguments &start)
{
    if (!start.parsed) {
        std::fprintf(stderr, "parlune: %s\nTry 'parlune --help' for more information.\n",
                     qPrintable(start.line.error()));
        return 2;
    }
    if (start.line.isSet(QStringLiteral("help"))) {
        const QString help = HelpText::render(ProgramReference::application(), [](const char *text) {
            return QCoreApplication::translate("ProgramReference", text);
        });
        std::fputs(help.toUtf8().constData(), stdout);
        return 0;
    }
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return 0;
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
    StartArguments start(argc, argv);
    if (start.endsAtOnce()) {
        // Help, version and a mistaken option are answered without a
        // display, and end the program: Qt's accessibility bridge shows
        // screen readers no window of a QGuiApplication that follows another
        // application object in the same process, so the window's run makes
        // none before its own.
        int commandLineArgc = 1;
        QCoreApplication commandLine(commandLineArgc, argv);
        AppInfo::setUpApplication();
        installTranslations();
        return answerWithoutWindow(start);
    }
    if (start.line.isSet(QStringLiteral("verbose")) && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("whisper=true\nmain=true"));
    DesktopPortal::preferPortalFileDialogs();

    QGuiApplication app(start.qtArgc, start.qtArgv.data());
    DesktopPortal::forgetChoice();
    AppInfo::setUpApplication();
    installTranslations();
    const QList<QUrl> files = start.files();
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
