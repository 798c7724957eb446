#include "TranscriptionController.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>

#include "WhisperContext.h"
#include "model/Log.h"

QString TranscriptionControllerError::localizedDescription() const
{
    switch (kind) {
    case Kind::unknown:
        return QCoreApplication::translate("TranscriptionControllerError",
                                           "The transcription engine could not be started.");
    case Kind::modelMissingFromBundle:
        // Reinstalling does not bring a model on Linux: the text names the
        // file, and the screens and the command line say how to get it.
        return QCoreApplication::translate("TranscriptionControllerError",
                                           "The transcription model %1 is not installed.")
            .arg(modelFile.isEmpty() ? QString::fromLatin1(ModelResources::speechModelName) : modelFile);
    // The reason names the file and what is wrong with it; reinstalling
    // brings no model on Linux, and the user's own file is not the program's.
    case Kind::couldNotInitializeWhisperContext:
        if (!underlying.isEmpty()) {
            return QCoreApplication::translate("TranscriptionControllerError",
                                               "The transcription model could not be loaded (%1).")
                .arg(underlying);
        }
        return QCoreApplication::translate("TranscriptionControllerError",
                                           "The transcription model could not be loaded.");
    case Kind::couldNotLoadVoiceActivityModel:
        return QCoreApplication::translate("TranscriptionControllerError",
                                           "The voice-activity model could not be loaded (%1).")
            .arg(underlying);
    }
    return {};
}

TranscriptionController::TranscriptionController(const ModelResources &resources)
    : m_modelName(resources.speechName.isEmpty() && resources.speechModel ? QFileInfo(*resources.speechModel).fileName()
                                                                          : resources.speechName)
{
    // Read by whisper.cpp's GPU back end when it starts, so it is set first.
    qputenv("GGML_METAL_NO_RESIDENCY", "1");
    try {
        m_whisperContext = loadEngineFromResources(resources);
    } catch (const TranscriptionControllerError &) {
        throw;
    } catch (const WhisperError &error) {
        if (error.kind == WhisperError::Kind::couldNotInitializeContext) {
            qCCritical(lcWhisper, "Could not initialize whisper context");
            throw TranscriptionControllerError{
                TranscriptionControllerError::Kind::couldNotInitializeWhisperContext, error.detail, {}};
        }
        if (error.kind == WhisperError::Kind::couldNotLoadVoiceActivityModel) {
            qCCritical(lcWhisper, "Could not load the voice-activity model");
            throw TranscriptionControllerError{
                TranscriptionControllerError::Kind::couldNotLoadVoiceActivityModel, error.detail, {}};
        }
        qCCritical(lcWhisper, "Unexpected error while loading the model: %s",
                   qUtf8Printable(Log::privateValue(error.localizedDescription())));
        throw TranscriptionControllerError{
            TranscriptionControllerError::Kind::unknown, error.localizedDescription(), {}};
    } catch (const std::exception &error) {
        const QString description = QString::fromLocal8Bit(error.what());
        qCCritical(lcWhisper, "Unknown error: %s", qUtf8Printable(Log::privateValue(description)));
        throw TranscriptionControllerError{TranscriptionControllerError::Kind::unknown, description, {}};
    }
}

std::shared_ptr<WhisperContext> TranscriptionController::loadEngineFromResources(const ModelResources &resources)
{
    // The back ends are loaded even without a model, so the settings can
    // list the devices.
    if (resources.listsDevices)
        WhisperContext::devices();
    if (!resources.speechModel) {
        qCCritical(lcWhisper, "Model file missing from bundle (models/%s)", qUtf8Printable(resources.speechFile));
        throw TranscriptionControllerError{
            TranscriptionControllerError::Kind::modelMissingFromBundle, {}, resources.speechFile};
    }
    qCInfo(lcWhisper, "Loading model from %s", qUtf8Printable(Log::privateValue(*resources.speechModel)));
    if (resources.voiceActivityOff)
        qCInfo(lcWhisper, "Voice-activity detection is off; transcribing the whole recording");
    else if (!resources.vadModel)
        qCCritical(lcWhisper, "VAD model missing from bundle; transcribing without voice-activity detection");
    auto context = WhisperContext::open(*resources.speechModel, resources.vadModel,
                                        WhisperContext::SpeechDetection::stepwise, resources.processor);
    qCInfo(lcWhisper, "Loaded model");
    return context;
}

void TranscriptionController::cancel()
{
    if (m_whisperContext)
        m_whisperContext->cancel();
}
