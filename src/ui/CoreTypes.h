#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "MediaIntake.h"
#include "engine/TranscriptionQueue.h"
#include "library/TranscriptionLibrary.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

// The core's long-lived objects as QML sees them: typed properties and
// arguments of these kinds, never made in QML.

struct TranscriptionQueueForeign {
    Q_GADGET
    QML_FOREIGN(TranscriptionQueue)
    QML_NAMED_ELEMENT(TranscriptionQueue)
    QML_UNCREATABLE("The program makes the one transcription queue.")
};

struct TaskStoreForeign {
    Q_GADGET
    QML_FOREIGN(TaskStore)
    QML_NAMED_ELEMENT(TaskStore)
    QML_UNCREATABLE("The program makes the one task store.")
};

struct TranscriptionLibraryForeign {
    Q_GADGET
    QML_FOREIGN(TranscriptionLibrary)
    QML_NAMED_ELEMENT(TranscriptionLibrary)
    QML_UNCREATABLE("The program makes the one library.")
};

struct MediaIntakeForeign {
    Q_GADGET
    QML_FOREIGN(MediaIntake)
    QML_NAMED_ELEMENT(MediaIntake)
    QML_UNCREATABLE("The main screen owns media intake.")
};

struct PreferenceForeign {
    Q_GADGET
    QML_FOREIGN(Preference)
    QML_NAMED_ELEMENT(Preference)
    QML_UNCREATABLE("Use the shared instance, MainScreenModel.preference.")
};
