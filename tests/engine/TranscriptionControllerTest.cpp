#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/TranscriptionController.h"
#include "engine/WhisperContext.h"
#include "support/TestSupport.h"

using TestSupport::LogCapture;

namespace {

const QString whisperCategory = QStringLiteral("whisper");

} // namespace

TEST(TranscriptionControllerTest, withoutTheSpeechModelTheStartFails)
{
    LogCapture log;
    try {
        TranscriptionController controller(ModelResources{});
        FAIL() << "the start succeeded without a model";
    } catch (const TranscriptionControllerError &error) {
        EXPECT_EQ(error.kind, TranscriptionControllerError::Kind::modelMissingFromBundle);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The transcription model ggml-base-q5_1.bin is not installed."));
    }
    EXPECT_TRUE(log.contains(whisperCategory, QtCriticalMsg,
                             QStringLiteral("Model file missing from bundle (models/ggml-base-q5_1.bin)")))
        << qPrintable(log.dump());
}

TEST(TranscriptionControllerTest, aModelTheEngineRejectsFailsToInitialize)
{
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("ggml-base-q5_1.bin"));
    TestSupport::writeFile(model, QByteArray("this is not a model", 19));

    LogCapture log;
    testing::internal::CaptureStdout();
    try {
        TranscriptionController controller(ModelResources{model, std::nullopt});
        FAIL() << "a damaged model was accepted";
    } catch (const TranscriptionControllerError &error) {
        EXPECT_EQ(error.kind, TranscriptionControllerError::Kind::couldNotInitializeWhisperContext);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The transcription model could not be loaded (ggml-base-q5_1.bin: it is not a "
                                 "whisper.cpp model file)."));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The path is the user's: private unless private logging is on.
    EXPECT_NE(out.find("Couldn't load model at <private>"), std::string::npos) << out;
    EXPECT_TRUE(log.contains(whisperCategory, QtCriticalMsg, QStringLiteral("Could not initialize whisper context")));
}

TEST(TranscriptionControllerTest, withoutTheVadModelTheEngineStartsWithoutIt)
{
    PARLUNE_REQUIRE_TESTDATA(model, QStringLiteral("ggml-tiny-empty.bin"));
    qputenv("GGML_METAL_NO_RESIDENCY", "0");

    LogCapture log;
    TranscriptionController controller(ModelResources{model, std::nullopt});
    ASSERT_TRUE(controller.whisperContext());
    EXPECT_FALSE(controller.whisperContext()->vadModelPath().has_value());
    EXPECT_EQ(log.count(whisperCategory, QtCriticalMsg, QStringLiteral("VAD model missing from bundle")), 1);
    EXPECT_TRUE(log.contains(whisperCategory, QtInfoMsg, QStringLiteral("Loading model from ")));
    EXPECT_TRUE(log.contains(whisperCategory, QtInfoMsg, QStringLiteral("Loaded model")));
    EXPECT_EQ(qgetenv("GGML_METAL_NO_RESIDENCY"), QByteArray("1"));
}

TEST(TranscriptionControllerTest, withBothModelsTheEngineUsesVoiceActivityDetection)
{
    PARLUNE_REQUIRE_TESTDATA(model, QStringLiteral("ggml-tiny-empty.bin"));
    PARLUNE_REQUIRE_TESTDATA(vad, QStringLiteral("ggml-silero-v5.1.2.bin"));
    LogCapture log;
    TranscriptionController controller(ModelResources{model, vad});
    EXPECT_EQ(controller.whisperContext()->vadModelPath(), vad);
    EXPECT_FALSE(log.contains(whisperCategory, QtCriticalMsg, QString()));
}

TEST(TranscriptionControllerTest, modelsAreFoundInTheFirstFolderHoldingThem)
{
    QTemporaryDir first, second;
    TestSupport::writeFile(QDir(second.path()).filePath(QStringLiteral("ggml-base-q5_1.bin")), "x");
    TestSupport::writeFile(QDir(first.path()).filePath(QStringLiteral("ggml-silero-v5.1.2.bin")), "x");
    TestSupport::writeFile(QDir(second.path()).filePath(QStringLiteral("ggml-silero-v5.1.2.bin")), "x");

    const ModelResources found = ModelResources::lookUp({first.path(), second.path()});
    EXPECT_EQ(found.speechModel, QDir(second.path()).filePath(QStringLiteral("ggml-base-q5_1.bin")));
    EXPECT_EQ(found.vadModel, QDir(first.path()).filePath(QStringLiteral("ggml-silero-v5.1.2.bin")));

    const ModelResources none = ModelResources::lookUp({QDir(first.path()).filePath(QStringLiteral("absent"))});
    EXPECT_FALSE(none.speechModel.has_value());
    EXPECT_FALSE(none.vadModel.has_value());
}
