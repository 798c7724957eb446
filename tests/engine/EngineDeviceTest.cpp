// The engine on the devices its back ends find: the CPU, and Mesa's
// lavapipe, a Vulkan device that computes on the processor and so stands in
// for a GPU on machines without one. Tests that need it skip without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "engine/LocalTranscriptionSession.h"
#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "media/TaskRecord.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using State = TranscriptionTask::State;

namespace {

std::optional<ComputeDevice> softwareGpu()
{
    for (const ComputeDevice &device : WhisperContext::devices()) {
        if (device.kind == ComputeDevice::Kind::softwareGpu)
            return device;
    }
    return std::nullopt;
}

#define REQUIRE_SOFTWARE_GPU(device)                                                                                   \
    const std::optional<ComputeDevice> device = softwareGpu();                                                         \
    if (!device)                                                                                                       \
    GTEST_SKIP() << "no Vulkan device on the CPU here (a build without the Vulkan back end, or no "                    \
                    "mesa-vulkan-drivers)"

// Speech-like input the random model's encoder turns into varied numbers:
// a few tones and a little noise.
std::vector<float> clip(double seconds)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    std::vector<float> samples(size_t(seconds * 16000));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / 16000;
        samples[i] =
            float(0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 660 * t * (1 + t))) + noise(random);
    }
    return samples;
}

// The run's last event, once its stream has ended.
std::optional<WhisperActionEvent> lastEvent(WhisperActionStream &stream)
{
    std::optional<WhisperActionEvent> last;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        bool timedOut = false;
        auto event = stream.next(100ms, &timedOut);
        if (timedOut)
            continue;
        if (!event)
            return last;
        last = std::move(event);
    }
    return std::nullopt;
}

// Sets an environment variable for one test.
struct ScopedEnvironment {
    ScopedEnvironment(const char *name, const QByteArray &value) : name(name) { qputenv(name, value); }
    ~ScopedEnvironment() { qunsetenv(name); }
    const char *name;
};

std::shared_ptr<WhisperContext> openOn(const QString &processor)
{
    return WhisperContext::open(TestSupport::generatedModel(), std::nullopt, WhisperContext::SpeechDetection::stepwise,
                                processor);
}

} // namespace

TEST(EngineDeviceTest, theCpuIsAlwaysThereAndListedFirst)
{
    const QList<ComputeDevice> devices = WhisperContext::devices();
    ASSERT_FALSE(devices.isEmpty());
    EXPECT_EQ(devices.first().kind, ComputeDevice::Kind::cpu);
    EXPECT_EQ(devices.first().name, QStringLiteral("CPU"));
    EXPECT_GT(devices.first().memoryBytes, 0u);
    EXPECT_EQ(WhisperContext::loadedDevices(), devices) << "loaded once, then known without waiting";
}

TEST(EngineDeviceTest, automaticNeverTakesAGpuThatComputesOnTheCpuButItsNameDoes)
{
    REQUIRE_SOFTWARE_GPU(lavapipe);
    EXPECT_FALSE(openOn(QStringLiteral("auto"))->device().isGpu());
    EXPECT_FALSE(openOn(QStringLiteral("cpu"))->device().isGpu());
    const auto named = openOn(lavapipe->name);
    EXPECT_EQ(named->device(), *lavapipe);
    EXPECT_FALSE(named->failedDevice());
    EXPECT_EQ(openOn(lavapipe->description.toUpper())->device(), *lavapipe);
}

TEST(EngineDeviceTest, aNameThatMatchesNoDeviceRunsOnTheCpu)
{
    const auto context = openOn(QStringLiteral("Vulkan99"));
    EXPECT_EQ(context->device().kind, ComputeDevice::Kind::cpu);
    EXPECT_FALSE(context->failedDevice()) << "nothing failed: there was no such device";
}

// The first decoding step's logits, after the encoder has read the clip,
// depend on every layer of both halves of the model. lavapipe computes in
// 32-bit floats like the CPU back end but in its own order and with its own
// kernels (f16 matrix products, fused soft-max), so the results agree to
// rounding, not bit for bit: within 0.1 % of the logits' range (measured:
// at most 0.005 in a range of 32.5, 0.015 %).
TEST(EngineDeviceTest, theGpuComputesWhatTheCpuComputes)
{
    REQUIRE_SOFTWARE_GPU(lavapipe);
    const std::vector<float> samples = clip(3);
    const auto onCpu = openOn(QStringLiteral("cpu"))->firstStepLogits(samples);
    const auto onGpu = openOn(lavapipe->name)->firstStepLogits(samples);
    ASSERT_TRUE(onCpu);
    ASSERT_TRUE(onGpu);
    ASSERT_EQ(onCpu->size(), onGpu->size());
    const auto [low, high] = std::minmax_element(onCpu->begin(), onCpu->end());
    const float range = *high - *low;
    ASSERT_GT(range, 0.1f) << "logits that vary, or the comparison proves nothing";
    float worst = 0;
    for (size_t i = 0; i < onCpu->size(); ++i)
        worst = std::max(worst, std::abs((*onCpu)[i] - (*onGpu)[i]));
    EXPECT_LE(worst, 0.001f * range) << "largest difference " << worst << " of a range of " << range;
    const auto best = [](const std::vector<float> &logits) {
        return std::distance(logits.begin(), std::max_element(logits.begin(), logits.end()));
    };
    EXPECT_EQ(best(*onCpu), best(*onGpu)) << "both pick the same next token";
}

TEST(EngineDeviceTest, aTaskRunsThroughTheQueueOnTheGpuAndSaysSo)
{
    REQUIRE_SOFTWARE_GPU(lavapipe);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hello.wav"));
    ASSERT_TRUE(
        TestSupport::runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, QStringLiteral("Hello")}));
    ModelResources resources{TestSupport::generatedModel(), std::nullopt};
    resources.processor = lavapipe->name;
    TaskStore store;
    TranscriptionQueue queue(
        &store, [resources] { return std::make_shared<TranscriptionController>(resources); },
        [](const std::shared_ptr<TranscriptionController> &controller) {
            return std::make_unique<LocalTranscriptionSession>(controller->whisperContext());
        });
    queue.startMonitoring();
    const std::optional<TranscriptionTask> task = makeTaskRecord(QUrl::fromLocalFile(path));
    ASSERT_TRUE(task);
    store.append(*task);
    testing::internal::CaptureStdout();
    queue.append(*task, SourceAudio::autoDetect());
    const bool done = TestSupport::waitFor([&] { return store.task(task->id)->state.is(State::Kind::done); }, 120s);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done) << qPrintable(store.task(task->id)->state.message());
    const auto transcription = store.transcription(task->id);
    ASSERT_TRUE(transcription);
    EXPECT_EQ(transcription->processor, lavapipe->displayName());
    EXPECT_FALSE(transcription->failedProcessor);
}

// PARLUNE_SIMULATE_GPU_FAULT stands for the GPU faults no test machine can
// make: "start" for a device that cannot take the model (no memory, a lost
// device), "run" for one that fails once the first run computes on it.
TEST(EngineDeviceTest, aGpuThatFailsLeavesTheRunToTheCpu)
{
    REQUIRE_SOFTWARE_GPU(lavapipe);
    struct Case {
        const char *fault;
        bool startsOnGpu;
    };
    for (const Case c : {Case{"start", false}, Case{"run", true}}) {
        SCOPED_TRACE(c.fault);
        std::shared_ptr<WhisperContext> context;
        {
            ScopedEnvironment fault("PARLUNE_SIMULATE_GPU_FAULT", c.fault);
            context = openOn(lavapipe->name);
        }
        EXPECT_EQ(context->device().isGpu(), c.startsOnGpu);
        for (int run = 0; run < 2; ++run) {
            testing::internal::CaptureStdout();
            const auto stream = context->transcribe(clip(1), SourceAudio::autoDetect());
            const std::optional<WhisperActionEvent> last = lastEvent(*stream);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(last);
            const auto *finished = std::get_if<WhisperAction::Finished>(&*last);
            ASSERT_TRUE(finished) << "run " << run << " ended with event " << last->index();
            EXPECT_EQ(finished->processor, QStringLiteral("CPU")) << run;
            EXPECT_EQ(finished->failedProcessor, lavapipe->displayName()) << run;
        }
        EXPECT_EQ(context->device().kind, ComputeDevice::Kind::cpu);
        EXPECT_EQ(context->failedDevice(), lavapipe);
    }
}
