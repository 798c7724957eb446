// How soon a live transcription commits a sentence after it ends, with the
// recording fed at the pace of real time:
//
//   parlune-bench-live MODEL VAD_MODEL RECORDING.f32 THREADS END_SECONDS...
//
// RECORDING.f32 is 16 kHz mono float; END_SECONDS are where its sentences
// end. Prints one latency per sentence (seconds from the moment its last
// sample was fed to the report whose commit reaches it), their median and
// largest, whether the engine fell behind, and the peak resident memory.

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "engine/LiveTranscriber.h"
#include "engine/WhisperContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Report {
    Clock::time_point at;
    std::int64_t committedSamples = 0;
    bool behind = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s MODEL VAD_MODEL RECORDING.f32 THREADS END_SECONDS...\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    std::vector<std::int64_t> ends;
    for (int i = 5; i < argc; ++i)
        ends.push_back(std::int64_t(std::atof(argv[i]) * 16000));

    WhisperContext::setConsoleLinesShown(false);
    auto context = WhisperContext::open(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    context->setThreadCount(std::atoi(argv[4]));

    std::mutex mutex;
    std::vector<Report> reports;
    bool done = false;
    LiveTranscriber transcriber(context, SourceAudio::forId(0).value_or(SourceAudio::autoDetect()),
                                {[&](const LiveTranscriber::Lines &lines) {
                                     std::lock_guard lock(mutex);
                                     reports.push_back({Clock::now(), lines.committedSamples, lines.behind});
                                 },
                                 [&](const LiveTranscriber::Result &) {
                                     std::lock_guard lock(mutex);
                                     done = true;
                                 }});

    // 20 ms at a time, as a sound server hands them over.
    constexpr size_t piece = 320;
    const Clock::time_point begin = Clock::now();
    for (size_t at = 0; at < samples.size(); at += piece) {
        const size_t count = std::min(piece, samples.size() - at);
        transcriber.push(std::span(samples).subspan(at, count));
        std::this_thread::sleep_until(begin + std::chrono::microseconds(std::int64_t(at + count) * 1'000'000 / 16000));
    }
    transcriber.finish();
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (done)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::vector<double> latencies;
    bool behind = false;
    for (const std::int64_t end : ends) {
        const Clock::time_point fed = begin + std::chrono::microseconds(end * 1'000'000 / 16000);
        for (const Report &report : reports) {
            behind = behind || report.behind;
            if (report.committedSamples >= end) {
                latencies.push_back(std::chrono::duration<double>(report.at - fed).count());
                break;
            }
        }
    }
    for (size_t i = 0; i < latencies.size(); ++i)
        std::printf("sentence %zu: %.2f s\n", i + 1, latencies[i]);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "median %.2f s, largest %.2f s, %zu of %zu sentences committed before the end, behind: %s, peak %ld MB\n",
        median(latencies), latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()),
        latencies.size(), ends.size(), behind ? "yes" : "no", usage.ru_maxrss / 1024);
    return 0;
}
