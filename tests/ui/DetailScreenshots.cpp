// Opens the transcription screen on a fixture transcription, the way the main
// screen does, puts it into one state and saves a grab of the window.
//
//   parlune-detail-screenshots --scene NAME --size WxH --out FILE.png [--audio FILE]
//
// Scenes: text, paragraph, nospeech, regular, speakers, compact, export, saveas,
// editing (a segment typed in, a find's matches marked), find (the running text's). Settings are
// written to the user's store: run it with XDG_CONFIG_HOME pointing at a
// scratch folder (scripts/detail-screenshots.sh does).

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

#include "DetailViewModel.h"
#include "SegmentBrowserModel.h"
#include "TranscriptionEditor.h"
#include "Translations.h"
#include "engine/TranscriptionController.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

Q_IMPORT_QML_PLUGIN(ParlunePlugin)

namespace {

// With speakers, the interviewer is the first channel and the guest the second.
Transcription fixture(bool withSpeech, bool withSpeakers = false)
{
    static const char *const texts[] = {
        " Thanks for coming in today. Let's start with how the project began.",
        " It started as a weekend experiment, honestly.",
        " We wanted to transcribe our own interviews without uploading them anywhere.",
        " The first version took almost an hour for a ten-minute recording.",
        " Then the models got smaller and the phones got faster.",
        " Now a long interview is done before you've finished your coffee.",
        " What surprised you most along the way?",
        " How much people care about the timestamps, actually.",
        " Subtitles turned out to be the feature everyone asked for.",
        " And the export to PDF, for the lawyers among our users.",
        " Where does it go from here?",
        " Speaker labels, maybe. But privacy stays the first rule.",
    };
    Transcription t;
    t.id = QUuid::createUuid();
    t.fileName = QStringLiteral("Interview 3.m4a");
    if (!withSpeech)
        return t;
    qint64 start = 0;
    for (const char *text : texts) {
        Segment s;
        s.index = t.segments.size();
        s.id = s.index;
        s.startTime = start;
        s.endTime = start + 420 + 37 * (s.index % 5);
        s.text = QString::fromUtf8(text);
        if (withSpeakers)
            s.speaker = QStringLiteral("Speaker %1").arg(s.index == 0 || s.index == 6 || s.index == 10 ? 1 : 2);
        t.segments.append(s);
        start = s.endTime + 30;
    }
    return t;
}

template<typename T> T *findNamed(QQmlApplicationEngine &engine, const QString &name)
{
    for (QObject *root : engine.rootObjects()) {
        if (auto *found = root->findChild<T *>(name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Parlune"));
    QCoreApplication::setApplicationName(QStringLiteral("Parlune"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sceneOption(QStringLiteral("scene"), QStringLiteral("Scene to show."),
                                         QStringLiteral("name"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"),
                                        QStringLiteral("1024x768"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG to write."), QStringLiteral("file"));
    const QCommandLineOption audioOption(QStringLiteral("audio"), QStringLiteral("The media file of the task."),
                                         QStringLiteral("file"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QStringLiteral("UI language, e.g. de."),
                                          QStringLiteral("name"), QStringLiteral("en"));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("The dark look."));
    parser.addOptions({sceneOption, sizeOption, outOption, audioOption, localeOption, darkOption});
    parser.process(app);
    const QLocale locale(parser.value(localeOption));
    QLocale::setDefault(locale);
    installTranslations(locale);
    const QString scene = parser.value(sceneOption);
    const QStringList size = parser.value(sizeOption).split(u'x');
    if (scene.isEmpty() || !parser.isSet(outOption) || size.size() != 2) {
        std::fprintf(stderr, "--scene, --size WxH and --out are needed\n");
        return 2;
    }

    Preference &preference = Preference::shared();
    preference.setTextExportFormat(scene == QLatin1String("paragraph") ? TextFormat::paragraph
                                                                       : TextFormat::transcript);
    const bool segments = scene == QLatin1String("regular") || scene == QLatin1String("compact")
                          || scene == QLatin1String("speakers") || scene == QLatin1String("editing");
    preference.store().setValue(QLatin1String(Preference::detailViewModeKey),
                                segments ? QStringLiteral("segments") : QStringLiteral("transcript"));

    TaskStore store;
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("m4a"));
    task.fileURL = parser.isSet(audioOption) ? QUrl::fromLocalFile(parser.value(audioOption)) : QUrl();
    task.state = TranscriptionTask::State::done();
    store.append(task, std::make_shared<const Transcription>(
                           fixture(scene != QLatin1String("nospeech"), scene == QLatin1String("speakers"))));

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("fixtureStore"), &store);
    engine.rootContext()->setContextProperty(QStringLiteral("fixtureTaskId"), task.id.toString(QUuid::WithoutBraces));
    engine.loadData(
        QStringLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Parlune

ApplicationWindow {
    width: %1
    height: %2
    visible: true
    color: Theme.background
    // As the application's window: mirrored for a right-to-left language.
    LayoutMirroring.enabled: AppInfo.rightToLeft
    LayoutMirroring.childrenInherit: true
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
        Component.onCompleted: Theme.dark = %3, stack.push(Qt.resolvedUrl("qrc:/Parlune/qml/TranscriptionDetailView.qml"),
                                          { store: fixtureStore, taskId: fixtureTaskId, fileName: "Interview 3" },
                                          StackView.Immediate)
    }
}
)")
            .arg(size.at(0), size.at(1), parser.isSet(darkOption) ? QStringLiteral("true") : QStringLiteral("false"))
            .toUtf8(),
        // As if it were one of the module's own files, like the main window.
        QUrl(QStringLiteral("qrc:/Parlune/qml/DetailScreenshotWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());

    // Let the page settle, act, let the animations end, grab.
    QTimer::singleShot(400, [&] {
        if (scene == QLatin1String("regular")) {
            if (auto *browser = findNamed<SegmentBrowserModel>(engine, QStringLiteral("regularBrowser"))) {
                browser->select(3);
                browser->togglePlayback();
            }
        } else if (scene == QLatin1String("editing") || scene == QLatin1String("find")) {
            if (auto *detail = findNamed<DetailViewModel>(engine, QStringLiteral("detail"))) {
                if (QObject *bar = findNamed<QObject>(engine, QStringLiteral("findBar")))
                    QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, true));
                detail->editor()->setFindText(QStringLiteral("the"));
                if (scene == QLatin1String("editing"))
                    detail->editor()->beginEditing(3);
            }
        } else if (scene == QLatin1String("compact")) {
            if (auto *browser = findNamed<SegmentBrowserModel>(engine, QStringLiteral("compactBrowser")))
                browser->select(2);
        } else if (scene == QLatin1String("export") || scene == QLatin1String("saveas")) {
            if (auto *detail = findNamed<DetailViewModel>(engine, QStringLiteral("detail")))
                detail->setPresentedExport(true);
        }
        if (scene == QLatin1String("saveas")) {
            // Save As of the first item, as its menu entry does.
            QTimer::singleShot(600, [&] {
                if (QObject *sheet = findNamed<QObject>(engine, QStringLiteral("exportSheet")))
                    QMetaObject::invokeMethod(sheet, "saveAs", Q_ARG(QVariant, 0),
                                              Q_ARG(QVariant, QStringLiteral("Interview 3.srt")),
                                              Q_ARG(QVariant, QVariant()));
            });
        }
        QTimer::singleShot(1200, [&] {
            const QImage image = window->grabWindow();
            if (!image.save(parser.value(outOption))) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(parser.value(outOption)));
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::exit(0);
        });
    });
    return QGuiApplication::exec();
}
