#pragma once

// The objects the program makes in main.cpp, for tests: the task store, the
// library, the queue, the speech-model list and the main screen's model, in
// that order (and gone in the opposite one), and the window over them.

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

#include "MainScreenModel.h"
#include "ModelLibrary.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "library/TranscriptionLibrary.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

struct AppGraph {
    // No engine at all: every queued task fails (the tests drive the rows).
    static TranscriptionQueue::ControllerFactory noEngine()
    {
        return [] { return std::shared_ptr<TranscriptionController>(); };
    }
    static TranscriptionQueue::ExecutorFactory noSessions()
    {
        return [](const std::shared_ptr<TranscriptionController> &) { return nullptr; };
    }
    // The program's own: the models found where it looks for them, real sessions.
    static TranscriptionQueue::ControllerFactory realEngine()
    {
        return [] { return std::make_shared<TranscriptionController>(); };
    }
    static TranscriptionQueue::ExecutorFactory realSessions()
    {
        return [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        };
    }

    // A library at `libraryPath` when one is given, else one that keeps nothing.
    explicit AppGraph(TranscriptionQueue::ControllerFactory controllers = noEngine(),
                      TranscriptionQueue::ExecutorFactory sessions = noSessions(), const QString &libraryPath = {},
                      Preference *preference = &Preference::shared())
        : library(libraryPath, !libraryPath.isEmpty()),
          queue(&store, controllers, std::move(sessions)),
          models(&queue, preference),
          screen(&store, &queue, &library, &models, preference)
    {
        library.follow(&store);
    }

    TaskStore store;
    TranscriptionLibrary library;
    TranscriptionQueue queue;
    ModelLibrary models;
    MainScreenModel screen;
};

// Main.qml over the graph's screen model, as the program loads it, with any
// more of its properties; null when it does not load.
inline QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, MainScreenModel *screen, QVariantMap properties = {})
{
    properties.insert(QStringLiteral("screenModel"), QVariant::fromValue(screen));
    engine.setInitialProperties(properties);
    const int before = int(engine.rootObjects().size());
    engine.load(QUrl(QStringLiteral("qrc:/Parlune/qml/Main.qml")));
    if (engine.rootObjects().size() != before + 1)
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
}
