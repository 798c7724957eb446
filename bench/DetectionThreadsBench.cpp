// parlune-bench-detection-threads VAD_MODEL SAMPLES.f32 RUNS THREADS... — the
// Silero model over a recording (16 kHz mono floats) at each thread count, in
// turn, RUNS rounds; prints "threads N SECONDS" with each count's median wall
// time. Whether more threads help the detection pass on the cores it is given.
#include <ggml-backend.h>
#include <whisper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "BenchOutput.h"

namespace {

std::vector<float> readSamples(const char *path)
{
    std::vector<float> samples;
    if (FILE *file = std::fopen(path, "rb")) {
        float buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, sizeof(float), 4096, file)) > 0;)
            samples.insert(samples.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return samples;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s VAD_MODEL SAMPLES.f32 RUNS THREADS...\n", argv[0]);
        return 2;
    }
    whisper_log_set([](ggml_log_level, const char *, void *) {}, nullptr);
    ggml_backend_load_all();
    const std::vector<float> samples = readSamples(argv[2]);
    const int runs = std::atoi(argv[3]);
    std::map<int, whisper_vad_context *> contexts;
    for (int i = 4; i < argc; ++i) {
        whisper_vad_context_params params = whisper_vad_default_context_params();
        params.n_threads = std::atoi(argv[i]);
        params.use_gpu = false;
        contexts[params.n_threads] = whisper_vad_init_from_file_with_params(argv[1], params);
        if (!contexts[params.n_threads])
            return 1;
    }
    std::map<int, std::vector<double>> seconds;
    for (int round = 0; round < runs; ++round) {
        for (auto &[threads, context] : contexts) {
            const auto start = std::chrono::steady_clock::now();
            if (!whisper_vad_detect_speech(context, samples.data(), int(samples.size())))
                return 1;
            seconds[threads].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    for (auto &[threads, context] : contexts) {
        std::printf("threads %d %.3f\n", threads, median(seconds[threads]));
        whisper_vad_free(context);
    }
    return 0;
}
