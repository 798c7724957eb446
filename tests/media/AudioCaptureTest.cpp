/*
 * Checks audio capture against a test PulseAudio server that belongs to the fixture. The main path
 * feeds samples into the input "feed", lets the capture's handlers gather them in a Received, and
 * compares the two once enough have arrived. Other tests take the input away, ask for an unknown
 * one, or point the client at no server at all. The handlers run on another thread, so the tests
 * poll with a time limit instead of reading results straight away.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <mutex>

#include "media/AudioCapture.h"
#include "support/TestPulseServer.h"
#include "support/TestSupport.h"

namespace {

// What a capture handed over, from the server's thread.
struct Received {
    // Guards samples and endReason. The flag ended is atomic, so it can be polled without the
    // lock.
    std::mutex mutex;
    std::vector<float> samples;
    QString endReason;
    std::atomic<bool> ended = false;

    AudioCapture::Handlers handlers()
    {
        return {[this](std::span<const float> piece) {
                    std::lock_guard lock(mutex);
                    samples.insert(samples.end(), piece.begin(), piece.end());
                },
                [this](const QString &reason) {
                    {
                        std::lock_guard lock(mutex);
                        endReason = reason;
                    }
                    // Set after the reason is stored, so a test that sees the flag finds endReason
                    // filled in.
                    ended = true;
                }};
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

class AudioCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << server.problem().toStdString();
    }
    TestPulseServer server;
};

} // namespace

TEST_F(AudioCaptureTest, listsMicrophonesAndTheMonitorsOfOutputs)
{
    QString error;
    const auto inputs = AudioCapture::inputs(&error);
    ASSERT_TRUE(inputs) << error.toStdString();
    const auto find = [&](const QByteArray &name) {
        return std::find_if(inputs->begin(), inputs->end(),
                            [&](const AudioInput &input) { return input.name == name; });
    };
    ASSERT_NE(find("feed"), inputs->end());
    ASSERT_NE(find("speakers.monitor"), inputs->end());
    EXPECT_FALSE(find("feed")->isMonitor);
    EXPECT_TRUE(find("feed")->isDefault);
    EXPECT_TRUE(find("speakers.monitor")->isMonitor);
    EXPECT_FALSE(find("speakers.monitor")->description.isEmpty());
}

TEST_F(AudioCaptureTest, recordsWhatTheInputGivesSampleForSample)
{
    std::vector<float> fed(16000);
    // Whole steps of 1/32767, up to 8000 of them, so the values pass through 16-bit samples
    // without rounding.
    for (size_t i = 0; i < fed.size(); ++i)
        fed[i] = float(std::lround(8000 * std::sin(double(i) / 7))) / 32767.0f;
    // Declared before the capture and so destroyed after it: the handlers point into this object.
    Received received;
    AudioCapture capture(received.handlers());
    QString error;
    ASSERT_TRUE(capture.start("feed", &error)) << error.toStdString();
    server.feed(fed);
    server.waitFed();
    ASSERT_TRUE(TestSupport::waitFor([&] { return received.count() >= fed.size(); }, std::chrono::seconds(10)));
    capture.stop();
    std::lock_guard lock(received.mutex);
    // The server converts s16 to float (by 32768, where the feed took 32767).
    ASSERT_EQ(received.samples.size(), fed.size());
    // At the peak, 8000/32767 and 8000/32768 differ by about 0.0000075, well within the allowed
    // 0.00003.
    for (size_t i = 0; i < fed.size(); ++i)
        ASSERT_NEAR(received.samples[i], fed[i], 1.0 / 32767) << "at " << i;
    // A stop asked for by the caller must not be reported as an end.
    EXPECT_FALSE(received.ended);
}

TEST_F(AudioCaptureTest, anInputThatGoesEndsTheCaptureWithAReason)
{
    Received received;
    AudioCapture capture(received.handlers());
    QString error;
    ASSERT_TRUE(capture.start("feed", &error)) << error.toStdString();
    ASSERT_TRUE(server.unloadFeed());
    ASSERT_TRUE(TestSupport::waitFor([&] { return received.ended.load(); }, std::chrono::seconds(10)));
    std::lock_guard lock(received.mutex);
    EXPECT_FALSE(received.endReason.isEmpty());
}

TEST_F(AudioCaptureTest, anUnknownInputIsRefusedWithAReason)
{
    Received received;
    AudioCapture capture(received.handlers());
    QString error;
    EXPECT_FALSE(capture.start("no-such-input", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AudioCaptureWithoutServerTest, noServerMeansNoInputsAndSaysWhy)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/parlune-test/native");
    QString error;
    EXPECT_FALSE(AudioCapture::inputs(&error));
    EXPECT_FALSE(error.isEmpty());
    Received received;
    AudioCapture capture(received.handlers());
    QString startError;
    // An empty input name must fail with a reason too.
    EXPECT_FALSE(capture.start({}, &startError));
    EXPECT_FALSE(startError.isEmpty());
    qputenv("PULSE_SERVER", previous);
}
