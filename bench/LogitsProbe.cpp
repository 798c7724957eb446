// parlune-bench-logits MODEL SAMPLES.f32 — encodes three 30-second stretches of a
// recording (16 kHz mono floats) and, after each, decodes a four-token prompt
// and two single steps; prints a checksum of every logit so far after each
// stretch. Built against two builds of whisper.cpp, equal output means equal
// arithmetic: every logit depends on the encoder's output, the key/value
// caches and the rows the decoder reads.
#include <ggml-backend.h>
#include <whisper.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::uint64_t fnv1a(const float *values, int count, std::uint64_t hash)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(values);
    for (std::size_t i = 0; i < sizeof(float) * std::size_t(count); ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODEL SAMPLES.f32\n", argv[0]);
        return 2;
    }
    whisper_log_set([](ggml_log_level, const char *, void *) {}, nullptr);
    const std::vector<float> samples = readSamples(argv[2]);
    // A build with run-time back ends has none until they are loaded (beside
    // the program); the CPU computes in both builds, so they compare alike.
    ggml_backend_load_all();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    whisper_context *ctx = whisper_init_from_file_with_params(argv[1], params);
    if (!ctx || samples.size() < 16000 * 90 || whisper_pcm_to_mel(ctx, samples.data(), int(samples.size()), 2) != 0)
        return 1;
    const int vocabulary = whisper_n_vocab(ctx);
    std::uint64_t hash = 1469598103934665603ULL;
    for (const int offset : {0, 3000, 6000}) {
        const whisper_token prompt[] = {whisper_token_sot(ctx), whisper_token_lang(ctx, 0),
                                        whisper_token_transcribe(ctx), whisper_token_beg(ctx)};
        if (whisper_encode(ctx, offset, 2) != 0 || whisper_decode(ctx, prompt, 4, 0, 2) != 0)
            return 1;
        hash = fnv1a(whisper_get_logits(ctx) + 3 * vocabulary, vocabulary, hash);
        int past = 4;
        for (const whisper_token token : {whisper_token_beg(ctx) + 5, whisper_token(1000)}) {
            if (whisper_decode(ctx, &token, 1, past++, 2) != 0)
                return 1;
            hash = fnv1a(whisper_get_logits(ctx), vocabulary, hash);
        }
        std::printf("after the stretch at %d s: %016llx\n", offset / 100, static_cast<unsigned long long>(hash));
    }
    whisper_free(ctx);
    return 0;
}
