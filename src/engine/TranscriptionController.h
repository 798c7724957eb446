#pragma once

#include <QString>

#include <memory>

#include "ModelResources.h"

class WhisperContext;

struct TranscriptionControllerError {
    enum class Kind {
        unknown,
        modelMissingFromBundle,
        couldNotInitializeWhisperContext,
        couldNotLoadVoiceActivityModel
    };
    Kind kind = Kind::unknown;
    // The description of the error behind `unknown`; for a model that could
    // not be loaded, its file name and what is wrong with it.
    QString underlying;
    QString modelFile; // the file name of the missing model

    QString localizedDescription() const;
};

// Starts the engine once: finds the models, opens the context and keeps it for
// the rest of the process.
class TranscriptionController {
public:
    // Throws TranscriptionControllerError.
    explicit TranscriptionController(const ModelResources &resources = ModelResources::current());

    const std::shared_ptr<WhisperContext> &whisperContext() const { return m_whisperContext; }
    // The speech model's catalogue name, or its file's name when it has none.
    const QString &modelName() const { return m_modelName; }

    // Stops the current engine run, if any; never waits for it, so the main
    // thread may call it.
    void cancel();

    static std::shared_ptr<WhisperContext> loadEngineFromResources(const ModelResources &resources);

private:
    QString m_modelName;
    std::shared_ptr<WhisperContext> m_whisperContext;
};
