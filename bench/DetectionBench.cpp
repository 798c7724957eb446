// Whether the engine's own detection places segments where whisper.cpp's
// built-in pass does, on a recording too long for the test suite:
//
//   parlune-bench-detection MODEL VAD_MODEL RECORDING.f32 THREADS
//
// RECORDING.f32 is 16 kHz mono float. Runs both over the same samples and
// prints every segment whose times differ, then "segments N equal M
// largest-difference-ticks D" and each side's wall time.

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/WhisperContext.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
    QList<Segment> segments;
    double seconds = 0;
};

std::optional<Outcome> transcribe(WhisperContext &context, const std::vector<float> &samples)
{
    const auto start = Clock::now();
    auto stream = context.transcribe(samples, SourceAudio::autoDetect());
    for (;;) {
        auto event = stream->next();
        if (!event)
            return std::nullopt;
        if (auto *finished = std::get_if<WhisperAction::Finished>(&*event))
            return Outcome{finished->segments, std::chrono::duration<double>(Clock::now() - start).count()};
        if (std::holds_alternative<WhisperAction::Error>(*event)
            || std::holds_alternative<WhisperAction::Canceled>(*event))
            return std::nullopt;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MODEL VAD_MODEL RECORDING.f32 THREADS\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    const int threads = std::atoi(argv[4]);

    WhisperContext::setConsoleLinesShown(false);
    const QString model = QString::fromLocal8Bit(argv[1]);
    const QString vad = QString::fromLocal8Bit(argv[2]);
    auto ours = WhisperContext::open(model, vad, WhisperContext::SpeechDetection::stepwise);
    auto theirs = WhisperContext::open(model, vad, WhisperContext::SpeechDetection::builtIn);
    ours->setThreadCount(threads);
    theirs->setThreadCount(threads);
    const std::optional<Outcome> a = transcribe(*ours, samples);
    const std::optional<Outcome> b = transcribe(*theirs, samples);
    if (!a || !b) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    int equal = 0;
    std::int64_t largest = 0;
    const qsizetype n = std::min(a->segments.size(), b->segments.size());
    for (qsizetype i = 0; i < n; ++i) {
        const Segment &x = a->segments[i];
        const Segment &y = b->segments[i];
        const std::int64_t difference = std::max(std::abs(x.startTime - y.startTime), std::abs(x.endTime - y.endTime));
        largest = std::max(largest, difference);
        if (difference == 0 && x.text == y.text) {
            ++equal;
            continue;
        }
        std::printf("segment %lld: %lld-%lld against %lld-%lld%s\n", static_cast<long long>(i + 1),
                    static_cast<long long>(x.startTime), static_cast<long long>(x.endTime),
                    static_cast<long long>(y.startTime), static_cast<long long>(y.endTime),
                    x.text == y.text ? "" : " (texts differ)");
    }
    std::printf("segments %lld against %lld equal %d largest-difference-ticks %lld\n",
                static_cast<long long>(a->segments.size()), static_cast<long long>(b->segments.size()), equal,
                static_cast<long long>(largest));
    std::printf("stepwise %.3f s built-in %.3f s\n", a->seconds, b->seconds);
    return a->segments.size() == b->segments.size() && equal == n ? 0 : 3;
}
