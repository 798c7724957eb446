// make_test_model — writes a whisper.cpp model file (legacy "ggml" layout) with
// random weights, for tests and benchmarks.  Standard library only.
//
//   make_test_model --out FILE [--preset small|base] [--seed N]
//                   [--ftype f32|f16] [--vocab MODEL-FILE]
//                   [--decoding quick|endless]
//                   [--audio-ctx N] [--audio-layers N] [--text-ctx N]
//                   [--text-layers N] [--mels N]
//
// The dimension options override the preset's (for models that test where
// the engine's bounds lie); the weights follow them.
//
// Build: g++ -std=c++20 -O2 -Wall -Wextra -o make_test_model make_test_model.cpp
//
// The encoder and most of the decoder are random (the compute cost is that of
// a real model of the same size).  A small part of the decoder is set by hand
// so that decoding is quick and deterministic: for every 30-second window
// whisper.cpp emits
//
//   <|0.00|> " Par" "lune" <|1.00|> <|endoftext|>
//
// with probabilities ~1 (greedy and beam search alike), i.e. one segment
// "[+0.00 --> +1.00]  Parlune" per window, no temperature fallback, and a
// no-speech probability of ~0.  Language auto-detection picks "en".  Without
// timestamps (<|notimestamps|>) the window decodes to " Par" "lune" EOT.
//
// How it works.  The decoder output projection is tied to the token
// embedding: logits = LN(x) . E^T.  The "chain" tokens below get one-hot
// embeddings of size A = 32/sqrt(n_state-1) on the highest dimensions of the
// residual stream, reserved for them; no random weight reads or writes those
// dimensions in the last layer's MLP, and no random weight writes them
// anywhere.  In the last decoder layer, MLP hidden unit j (j < 32) fires when
// the current token is the j-th chain token and writes a large value onto the
// dimension of its successor.  After the final layer norm the successor's
// logit is ~32 and unrelated logits are within a few units of 0.  The final
// layer-norm bias adds 16 to <|endoftext|>, which makes EOT the successor of
// every other token (keeps beam-search side branches and odd prompts short).
// The chain weights are 0/constant within each quantization block, so the
// model survives whisper-quantize (q5_1 tested).
//
// Successor table:
//   <|startoftranscript|>          -> <|en|>     (language detection)
//   <|transcribe|>, <|translate|>  -> <|0.00|>
//   <|notimestamps|>               -> word[0]
//   <|0.00|>                       -> word[0]
//   word[i]                        -> word[i+1]
//   word[last]                     -> <|1.00|>   (EOT when timestamps are off)
//   <|1.00|>                       -> <|endoftext|>
//   anything else                  -> <|endoftext|>
//
// With --decoding endless, word[last] -> word[0] instead: a window repeats
// the word until whisper.cpp's token limit, fails its repetition checks and
// is decoded again at every fallback temperature (best of 5).  Each window
// then keeps the engine busy for many seconds whatever the audio, while the
// log-mel spectrogram of a short recording takes milliseconds: for tests
// that need a run still at work when they stop it.

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// errors

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string &msg)
{
    throw Failure(msg);
}

// ---------------------------------------------------------------------------
// deterministic random numbers (SplitMix64; independent of the C++ library)

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // uniform in [0, 1)
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

    // uniform in [-a, a)
    float sym(double a) { return float((2.0 * unit() - 1.0) * a); }

    // uniform integer in [0, n)
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }

private:
    uint64_t state_;
};

uint64_t fnv1a(std::string_view s)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// ---------------------------------------------------------------------------
// float -> IEEE half, round to nearest even

uint16_t to_half(float f)
{
    const uint32_t x = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int32_t exp = int32_t((x >> 23) & 0xffu);
    uint32_t mant = x & 0x7fffffu;

    if (exp == 255) {
        return uint16_t(sign | 0x7c00u | (mant ? 0x200u : 0u));
    }
    const int32_t e = exp - 127 + 15;
    if (e >= 31) {
        return uint16_t(sign | 0x7c00u);
    }
    if (e <= 0) {
        if (e < -10) {
            return uint16_t(sign);
        }
        mant |= 0x800000u;
        const uint32_t shift = uint32_t(14 - e);
        uint32_t h = mant >> shift;
        const uint32_t rem = mant & ((1u << shift) - 1u);
        const uint32_t half = 1u << (shift - 1u);
        if (rem > half || (rem == half && (h & 1u))) {
            ++h;
        }
        return uint16_t(sign | h);
    }
    uint32_t h = (uint32_t(e) << 10) | (mant >> 13);
    const uint32_t rem = mant & 0x1fffu;
    if (rem > 0x1000u || (rem == 0x1000u && (h & 1u))) {
        ++h; // a carry into the exponent is the correct result
    }
    return uint16_t(sign | h);
}

// ---------------------------------------------------------------------------
// little-endian file writer

class Writer {
public:
    explicit Writer(const std::string &path) : path_(path)
    {
        f_ = std::fopen(path.c_str(), "wb");
        if (!f_) {
            fail("cannot open '" + path + "' for writing: " + std::strerror(errno));
        }
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
    }
    ~Writer()
    {
        if (f_) {
            std::fclose(f_);
        }
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void bytes(const void *p, size_t n)
    {
        if (n > 0 && std::fwrite(p, 1, n, f_) != n) {
            fail("write error on '" + path_ + "': " + std::strerror(errno));
        }
        size_ += n;
    }
    void u32(uint32_t v)
    {
        const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32s(const std::vector<float> &v)
    {
        buf_.resize(v.size() * 4);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint32_t u = std::bit_cast<uint32_t>(v[i]);
            buf_[4 * i + 0] = uint8_t(u);
            buf_[4 * i + 1] = uint8_t(u >> 8);
            buf_[4 * i + 2] = uint8_t(u >> 16);
            buf_[4 * i + 3] = uint8_t(u >> 24);
        }
        bytes(buf_.data(), buf_.size());
    }
    void f16s(const std::vector<float> &v)
    {
        buf_.resize(v.size() * 2);
        for (size_t i = 0; i < v.size(); ++i) {
            const uint16_t u = to_half(v[i]);
            buf_[2 * i + 0] = uint8_t(u);
            buf_[2 * i + 1] = uint8_t(u >> 8);
        }
        bytes(buf_.data(), buf_.size());
    }
    void close()
    {
        const int rc_flush = std::fflush(f_);
        const int err = errno;
        const int rc_close = std::fclose(f_);
        f_ = nullptr;
        if (rc_flush != 0 || rc_close != 0) {
            fail("write error on '" + path_ + "': " + std::strerror(rc_flush != 0 ? err : errno));
        }
    }
    uint64_t size() const { return size_; }

private:
    std::string path_;
    std::FILE *f_ = nullptr;
    std::vector<unsigned char> buf_;
    uint64_t size_ = 0;
};

// ---------------------------------------------------------------------------
// little-endian file reader (for --vocab)

class Reader {
public:
    explicit Reader(const std::string &path) : path_(path), in_(path, std::ios::binary)
    {
        if (!in_) {
            fail("cannot open '" + path + "' for reading");
        }
    }
    void bytes(void *p, size_t n)
    {
        in_.read(static_cast<char *>(p), std::streamsize(n));
        if (size_t(in_.gcount()) != n) {
            fail("'" + path_ + "' is truncated or unreadable");
        }
    }
    uint32_t u32()
    {
        unsigned char b[4];
        bytes(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }

private:
    std::string path_;
    std::ifstream in_;
};

// ---------------------------------------------------------------------------
// model description

constexpr uint32_t kMagic = 0x67676d6c; // "ggml"
constexpr int kTextTokens = 50257; // entries stored in the file's vocabulary
constexpr int kNVocab = 51865; // multilingual (99 languages)
constexpr int kNMels = 80;
constexpr int kNFft = 201; // 1 + 400/2

struct Hparams {
    int32_t n_vocab = kNVocab;
    int32_t n_audio_ctx = 1500;
    int32_t n_audio_state = 64;
    int32_t n_audio_head = 2;
    int32_t n_audio_layer = 1;
    int32_t n_text_ctx = 448;
    int32_t n_text_state = 64;
    int32_t n_text_head = 2;
    int32_t n_text_layer = 1;
    int32_t n_mels = kNMels;
    int32_t ftype = 1; // 0 = f32, 1 = f16
};

// special token ids, derived from n_vocab exactly as whisper.cpp does
struct Specials {
    int eot, sot, translate, transcribe, solm, prev, nosp, notimestamps, beg;
    int lang(int lang_id) const { return sot + 1 + lang_id; }
    int ts(int centiseconds) const { return beg + centiseconds / 2; } // 20 ms per step
};

Specials specials_for(int n_vocab)
{
    Specials s{50256, 50257, 50357, 50358, 50359, 50360, 50361, 50362, 50363};
    if (n_vocab >= 51865) {
        const int num_languages = n_vocab - 51765 - 1;
        const int dt = num_languages - 98;
        s.eot += 1;
        s.sot += 1;
        s.translate += dt;
        s.transcribe += dt;
        s.solm += dt;
        s.prev += dt;
        s.nosp += dt;
        s.notimestamps += dt;
        s.beg += dt;
    }
    return s;
}

// ---------------------------------------------------------------------------
// UTF-8 helpers and the synthesized vocabulary

std::string utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xc0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        s += char(0xe0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    } else {
        s += char(0xf0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3f));
        s += char(0x80 | ((cp >> 6) & 0x3f));
        s += char(0x80 | (cp & 0x3f));
    }
    return s;
}

// The word every window transcribes to.  The synthesized vocabulary splits it
// as " Par" + "lune"; with --vocab, a greedy longest-match split is used.
constexpr std::string_view kWord = " Parlune";

template<size_t N> const std::string &pick(Rng &rng, const std::array<std::string, N> &a)
{
    return a[rng.below(uint32_t(N))];
}

std::vector<std::string> synthesize_vocab()
{
    std::vector<std::string> v;
    v.reserve(kTextTokens);
    std::set<std::string> seen;

    auto add = [&](const std::string &s) {
        if (int(v.size()) >= kTextTokens - 1 || s.empty()) {
            return;
        }
        // keep the greedy split of kWord at " Par" + "lune"
        if (s.size() > 4 && kWord.starts_with(s)) {
            return;
        }
        if (seen.insert(s).second) {
            v.push_back(s);
        }
    };

    // single characters: printable ASCII, Latin-1, Greek, Cyrillic, a few CJK
    for (uint32_t c = 0x21; c <= 0x7e; ++c)
        add(utf8(c));
    add(" ");
    for (uint32_t c = 0xa1; c <= 0xff; ++c)
        if (c != 0xad)
            add(utf8(c));
    for (uint32_t c = 0x391; c <= 0x3a9; ++c)
        if (c != 0x3a2)
            add(utf8(c));
    for (uint32_t c = 0x3ac; c <= 0x3ce; ++c)
        add(utf8(c));
    for (uint32_t c = 0x410; c <= 0x44f; ++c)
        add(utf8(c));
    for (uint32_t c :
         {0x4e00u, 0x662fu, 0x4e0du, 0x4e86u, 0x4ebau, 0x6211u, 0x5728u, 0x6709u, 0x4ed6u, 0x8fd9u, 0x7684u, 0x4e2du,
          0x5927u, 0x6765u, 0x4e0au, 0x56fdu, 0x3042u, 0x3044u, 0x3046u, 0x3048u, 0x304au, 0x306eu, 0x306bu, 0x306fu,
          0x3092u, 0x3067u, 0x2019u, 0x201cu, 0x201du, 0x2014u, 0x2026u, 0x266au, 0x266bu, 0x20acu})
        add(utf8(c));

    // the transcription word pieces
    add(" Par");
    add("lune");

    // common words, with and without a leading space, some capitalized
    static const char *const common[] = {
        "the",    "of",      "and",    "to",        "a",      "in",      "is",    "you",   "that",    "it",
        "he",     "was",     "for",    "on",        "are",    "as",      "with",  "his",   "they",    "I",
        "at",     "be",      "this",   "have",      "from",   "or",      "one",   "had",   "by",      "word",
        "but",    "not",     "what",   "all",       "were",   "we",      "when",  "your",  "can",     "said",
        "there",  "use",     "an",     "each",      "which",  "she",     "do",    "how",   "their",   "if",
        "will",   "up",      "other",  "about",     "out",    "many",    "then",  "them",  "these",   "so",
        "some",   "her",     "would",  "make",      "like",   "him",     "into",  "time",  "has",     "look",
        "two",    "more",    "write",  "go",        "see",    "number",  "no",    "way",   "could",   "people",
        "my",     "than",    "first",  "water",     "been",   "call",    "who",   "oil",   "its",     "now",
        "find",   "long",    "down",   "day",       "did",    "get",     "come",  "made",  "may",     "part",
        "hello",  "world",   "speech", "voice",     "test",   "testing", "okay",  "yes",   "thank",   "thanks",
        "please", "country", "ask",    "Americans", "fellow", "moon",    "music", "night", "morning", "good",
        "right",  "know",    "think"};
    for (const char *w : common) {
        std::string s = w;
        add(" " + s);
        add(s);
        std::string cap = s;
        cap[0] = char(std::toupper(static_cast<unsigned char>(cap[0])));
        add(" " + cap);
    }

    // numbers and punctuation
    for (int i = 0; i < 1000; ++i)
        add(" " + std::to_string(i));
    for (int i = 10; i < 100; ++i)
        add(std::to_string(i));
    for (const char *p : {",",   ".",   "?",   "!",   "...", " -", " '", "'s", "'t",  "'re", "'ll", "'ve", "'m",
                          "'d",  ".\"", ",\"", "?\"", " (",  ")",  " [", "]",  " \"", "--",  " --", "♪♪",  " ♪",
                          "♪♪♪", ".”",  " “",  "。",  "，",  "、", "？", "！", "：",  "»",   " «",  "..."})
        add(p);

    // a few real non-ASCII words
    for (const char *w :
         {"καλημέρα", "λόγος",  "ευχαριστώ", "Αθήνα",    "привет",   "слово",   "спасибо",    "Москва",
          "говорить", "你好",   "谢谢",      "中国",     "世界",     "日本語",  "こんにちは", "ありがとう",
          "Grüße",    "schön",  "Straße",    "über",     "français", "naïve",   "déjà",       "mañana",
          "año",      "Kraków", "żółw",      "İstanbul", "Ελλάδα",   "Україна", "ёлка"}) {
        add(w);
        add(std::string(" ") + w);
    }

    // fill the rest with made-up pieces; fixed seed: the vocabulary does not
    // depend on --seed
    static const std::array<std::string, 40> onsets = {"",   "",   "",   "b",  "c",  "d",  "f",   "g",  "h",  "j",
                                                       "k",  "l",  "m",  "n",  "p",  "r",  "s",   "t",  "v",  "w",
                                                       "z",  "br", "ch", "cl", "cr", "dr", "fl",  "fr", "gl", "gr",
                                                       "pl", "pr", "sh", "sl", "sp", "st", "str", "th", "tr", "wh"};
    static const std::array<std::string, 12> vowels = {"a",  "e",  "i",  "o",  "u",  "y",
                                                       "ai", "ea", "ee", "ie", "oo", "ou"};
    static const std::array<std::string, 22> codas = {"",  "",  "",  "",  "b", "d",  "g",  "k",  "l",  "m",  "n",
                                                      "p", "r", "s", "t", "x", "ck", "ll", "ng", "nt", "st", "th"};
    static const std::array<std::string, 16> gr_cons = {"β", "γ", "δ", "ζ", "θ", "κ", "λ", "μ",
                                                        "ν", "ξ", "π", "ρ", "σ", "τ", "φ", "χ"};
    static const std::array<std::string, 12> gr_vow = {"α", "ε", "η", "ι", "ο", "υ", "ω", "ά", "έ", "ί", "ό", "ού"};
    static const std::array<std::string, 20> cy_cons = {"б", "в", "г", "д", "ж", "з", "к", "л", "м", "н",
                                                        "п", "р", "с", "т", "ф", "х", "ц", "ч", "ш", "щ"};
    static const std::array<std::string, 10> cy_vow = {"а", "е", "и", "о", "у", "ы", "э", "ю", "я", "ё"};

    Rng rng(0x5eed0fa1u);
    // (one draw per statement: the order of evaluation of operands is unspecified)
    auto latin_syllable = [&]() {
        std::string syl = pick(rng, onsets);
        syl += pick(rng, vowels);
        syl += pick(rng, codas);
        return syl;
    };

    uint64_t step = 0;
    while (int(v.size()) < kTextTokens - 1) {
        const uint32_t kind = uint32_t(step++ % 20);
        std::string s;
        if (kind < 14) { // Latin-script pieces
            s = latin_syllable();
            if (rng.below(3) == 0)
                s += latin_syllable();
            const uint32_t form = rng.below(10);
            if (form < 5) {
                s.insert(0, " ");
            } else if (form < 7) {
                s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
                s.insert(0, " ");
            }
        } else if (kind < 16) { // Greek
            const uint32_t n = 1 + rng.below(3);
            for (uint32_t i = 0; i < n; ++i) {
                s += pick(rng, gr_cons);
                s += pick(rng, gr_vow);
            }
            if (rng.below(2))
                s += "ς";
            if (rng.below(2))
                s.insert(0, " ");
        } else if (kind < 18) { // Cyrillic
            const uint32_t n = 1 + rng.below(3);
            for (uint32_t i = 0; i < n; ++i) {
                s += pick(rng, cy_cons);
                s += pick(rng, cy_vow);
            }
            if (rng.below(3) == 0)
                s += pick(rng, cy_cons);
            if (rng.below(2))
                s.insert(0, " ");
        } else if (kind == 18) { // CJK ideographs
            const uint32_t n = 1 + rng.below(2);
            for (uint32_t i = 0; i < n; ++i)
                s += utf8(0x4e00u + rng.below(0x9fa5u - 0x4e00u));
        } else { // Hiragana / Katakana
            const uint32_t base = rng.below(2) ? 0x3042u : 0x30a2u;
            const uint32_t n = 1 + rng.below(3);
            for (uint32_t i = 0; i < n; ++i)
                s += utf8(base + rng.below(80));
        }
        add(s);
    }

    v.emplace_back(); // id 50256 is an empty string in the real multilingual vocabulary
    return v;
}

// ---------------------------------------------------------------------------
// mel filterbank: librosa.filters.mel(sr=16000, n_fft=400, n_mels=80), Slaney
// scale and normalization, like the filters in the official models

double hz_to_mel(double f)
{
    const double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
    const double logstep = std::log(6.4) / 27.0;
    return f < min_log_hz ? f / f_sp : min_log_mel + std::log(f / min_log_hz) / logstep;
}

double mel_to_hz(double m)
{
    const double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
    const double logstep = std::log(6.4) / 27.0;
    return m < min_log_mel ? f_sp * m : min_log_hz * std::exp(logstep * (m - min_log_mel));
}

std::vector<float> mel_filters(int n_mels, int n_fft_bins, double sample_rate)
{
    std::vector<double> fft_freqs(n_fft_bins);
    for (int i = 0; i < n_fft_bins; ++i)
        fft_freqs[i] = (sample_rate / 2.0) * i / (n_fft_bins - 1);

    const double mel_min = hz_to_mel(0.0), mel_max = hz_to_mel(sample_rate / 2.0);
    std::vector<double> mel_f(n_mels + 2);
    for (int i = 0; i < n_mels + 2; ++i)
        mel_f[i] = mel_to_hz(mel_min + (mel_max - mel_min) * i / (n_mels + 1));

    std::vector<float> w(size_t(n_mels) * n_fft_bins, 0.0f);
    for (int m = 0; m < n_mels; ++m) {
        const double enorm = 2.0 / (mel_f[m + 2] - mel_f[m]);
        for (int k = 0; k < n_fft_bins; ++k) {
            const double lower = (fft_freqs[k] - mel_f[m]) / (mel_f[m + 1] - mel_f[m]);
            const double upper = (mel_f[m + 2] - fft_freqs[k]) / (mel_f[m + 2] - mel_f[m + 1]);
            w[size_t(m) * n_fft_bins + k] = float(std::max(0.0, std::min(lower, upper)) * enorm);
        }
    }
    return w;
}

// ---------------------------------------------------------------------------
// vocabulary + filters source

struct TextAssets {
    int32_t n_mel = kNMels;
    int32_t n_fft = kNFft;
    std::vector<float> filters;
    std::vector<std::string> tokens;
};

TextAssets load_assets(const std::string &path)
{
    Reader r(path);
    if (r.u32() != kMagic) {
        fail("'" + path + "' is not a whisper.cpp (ggml) model file");
    }
    int32_t hp[11];
    for (int32_t &x : hp)
        x = r.i32();
    TextAssets a;
    a.n_mel = r.i32();
    a.n_fft = r.i32();
    if (a.n_mel != kNMels || a.n_fft != kNFft) {
        fail("'" + path + "' has a " + std::to_string(a.n_mel) + "x" + std::to_string(a.n_fft)
             + " mel filterbank; need " + std::to_string(kNMels) + "x" + std::to_string(kNFft));
    }
    a.filters.resize(size_t(a.n_mel) * a.n_fft);
    for (float &f : a.filters)
        f = r.f32();
    const int32_t n = r.i32();
    if (n < 1000 || n > kNVocab) {
        fail("'" + path + "' has an implausible vocabulary size " + std::to_string(n));
    }
    a.tokens.resize(size_t(n));
    for (auto &t : a.tokens) {
        const uint32_t len = r.u32();
        if (len > 1024) {
            fail("'" + path + "' has a corrupt vocabulary");
        }
        t.resize(len);
        r.bytes(t.data(), len);
    }
    return a;
}

// Split `word` into 2..3 text tokens by greedy longest match (like whisper.cpp's
// tokenizer does).  Returns an empty vector if that is impossible.
std::vector<int> split_word(const std::vector<std::string> &tokens, int n_text, std::string_view word)
{
    std::map<std::string, int> to_id;
    for (int i = 0; i < int(tokens.size()) && i < n_text; ++i)
        to_id[tokens[size_t(i)]] = i; // last one wins, as in whisper.cpp
    std::vector<int> ids;
    size_t i = 0;
    while (i < word.size()) {
        size_t j = word.size();
        for (; j > i; --j) {
            auto it = to_id.find(std::string(word.substr(i, j - i)));
            if (it != to_id.end()) {
                ids.push_back(it->second);
                break;
            }
        }
        if (j == i)
            return {};
        i = j;
    }
    std::set<int> distinct(ids.begin(), ids.end());
    if (ids.size() < 2 || ids.size() > 3 || distinct.size() != ids.size())
        return {};
    return ids;
}

// ---------------------------------------------------------------------------
// the decoder "chain" that makes decoding short and deterministic

struct Chain {
    int n_state = 0;
    double amp = 0; // embedding size A of chain tokens
    std::map<int, int> dim; // chain token -> reserved residual dimension
    std::vector<std::pair<int, int>> next; // (token, successor)
    std::vector<bool> reserved; // per dimension
    int eot = 0;
    int ts_end = 0;

    bool is_reserved(int d) const { return reserved[size_t(d)]; }
};

Chain make_chain(const Specials &sp, const std::vector<int> &word, int n_state, bool endless)
{
    Chain c;
    c.n_state = n_state;
    c.eot = sp.eot;
    c.ts_end = sp.ts(100);
    const int ts0 = sp.ts(0);
    const int en = sp.lang(0);

    c.next.emplace_back(sp.sot, en);
    c.next.emplace_back(sp.transcribe, ts0);
    c.next.emplace_back(sp.translate, ts0);
    c.next.emplace_back(sp.notimestamps, word.front());
    c.next.emplace_back(ts0, word.front());
    for (size_t i = 0; i + 1 < word.size(); ++i)
        c.next.emplace_back(word[i], word[i + 1]);
    c.next.emplace_back(word.back(), endless ? word.front() : c.ts_end);
    c.next.emplace_back(c.ts_end, sp.eot);

    std::vector<int> toks;
    for (auto [a, b] : c.next) {
        toks.push_back(a);
        toks.push_back(b);
    }
    std::sort(toks.begin(), toks.end());
    toks.erase(std::unique(toks.begin(), toks.end()), toks.end());

    // reserve the highest dimensions, one per chain token
    c.reserved.assign(size_t(n_state), false);
    int d = n_state - 1;
    for (int t : toks) {
        c.dim[t] = d;
        c.reserved[size_t(d)] = true;
        --d;
    }
    if (d < n_state / 2) {
        fail("n_state too small for the decoding chain");
    }
    // LN output along a one-hot direction is ~sqrt(n-1); logit = that * A
    c.amp = 32.0 / std::sqrt(double(n_state - 1));
    return c;
}

// ---------------------------------------------------------------------------
// tensor generation

enum class Kind {
    F32,
    Weight,
    Conv
}; // Weight/Conv follow --ftype; F32 is always f32

class ModelWriter {
public:
    ModelWriter(Writer &w, uint64_t seed, bool f16) : w_(w), seed_(seed), f16_(f16) {}

    // ne: ggml order (ne[0] is the contiguous dimension)
    void tensor(const std::string &name, const std::vector<int32_t> &ne, Kind kind, const std::vector<float> &data)
    {
        size_t n = 1;
        for (int32_t x : ne)
            n *= size_t(x);
        if (n != data.size()) {
            fail("internal error: size mismatch for " + name);
        }
        const bool half = f16_ && kind != Kind::F32;
        w_.i32(int32_t(ne.size()));
        w_.i32(int32_t(name.size()));
        w_.i32(half ? 1 : 0); // GGML_TYPE_F16 = 1, GGML_TYPE_F32 = 0
        for (int32_t x : ne)
            w_.i32(x);
        w_.bytes(name.data(), name.size());
        if (half) {
            w_.f16s(data);
        } else {
            w_.f32s(data);
        }
        ++count_;
    }

    // an independent random stream per tensor name
    Rng rng(const std::string &name) const { return Rng(seed_ * 0x9e3779b97f4a7c15ULL ^ fnv1a(name)); }

    std::vector<float> uniform(const std::string &name, size_t n, double a) const
    {
        Rng r = rng(name);
        std::vector<float> v(n);
        for (float &x : v)
            x = r.sym(a);
        return v;
    }

    int count() const { return count_; }

private:
    Writer &w_;
    uint64_t seed_;
    bool f16_;
    int count_ = 0;
};

std::vector<float> filled(size_t n, float value)
{
    return std::vector<float>(n, value);
}

// uniform with standard deviation `std`
double ustd(double std)
{
    return std * std::sqrt(3.0);
}

void write_encoder(ModelWriter &mw, const Hparams &hp)
{
    const int d = hp.n_audio_state, ctx = hp.n_audio_ctx, m = hp.n_mels;
    const size_t D = size_t(d);

    // sinusoidal positions, as in the reference implementation
    {
        std::vector<float> pe(size_t(ctx) * D);
        const int half = d / 2;
        const double inc = std::log(10000.0) / (half - 1);
        for (int p = 0; p < ctx; ++p) {
            for (int i = 0; i < half; ++i) {
                const double t = p * std::exp(-inc * i);
                pe[size_t(p) * D + size_t(i)] = float(std::sin(t));
                pe[size_t(p) * D + size_t(half + i)] = float(std::cos(t));
            }
        }
        mw.tensor("encoder.positional_embedding", {d, ctx}, Kind::F32, pe);
    }
    mw.tensor("encoder.conv1.weight", {3, m, d}, Kind::Conv,
              mw.uniform("encoder.conv1.weight", 3 * size_t(m) * D, ustd(1.0 / std::sqrt(3.0 * m))));
    mw.tensor("encoder.conv1.bias", {1, d}, Kind::F32, mw.uniform("encoder.conv1.bias", D, 0.02));
    mw.tensor("encoder.conv2.weight", {3, d, d}, Kind::Conv,
              mw.uniform("encoder.conv2.weight", 3 * D * D, ustd(1.0 / std::sqrt(3.0 * d))));
    mw.tensor("encoder.conv2.bias", {1, d}, Kind::F32, mw.uniform("encoder.conv2.bias", D, 0.02));

    const double a_in = ustd(1.0 / std::sqrt(double(d)));
    const double a_out = ustd(0.5 / std::sqrt(double(d)));
    const double a_mlp2 = ustd(0.5 / std::sqrt(4.0 * d));
    for (int l = 0; l < hp.n_audio_layer; ++l) {
        const std::string p = "encoder.blocks." + std::to_string(l) + ".";
        mw.tensor(p + "attn.query.weight", {d, d}, Kind::Weight, mw.uniform(p + "attn.query.weight", D * D, a_in));
        mw.tensor(p + "attn.query.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "attn.key.weight", {d, d}, Kind::Weight, mw.uniform(p + "attn.key.weight", D * D, a_in));
        mw.tensor(p + "attn.value.weight", {d, d}, Kind::Weight, mw.uniform(p + "attn.value.weight", D * D, a_in));
        mw.tensor(p + "attn.value.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "attn.out.weight", {d, d}, Kind::Weight, mw.uniform(p + "attn.out.weight", D * D, a_out));
        mw.tensor(p + "attn.out.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "attn_ln.weight", {d}, Kind::F32, filled(D, 1.0f));
        mw.tensor(p + "attn_ln.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "mlp.0.weight", {d, 4 * d}, Kind::Weight, mw.uniform(p + "mlp.0.weight", 4 * D * D, a_in));
        mw.tensor(p + "mlp.0.bias", {4 * d}, Kind::F32, filled(4 * D, 0.0f));
        mw.tensor(p + "mlp.2.weight", {4 * d, d}, Kind::Weight, mw.uniform(p + "mlp.2.weight", 4 * D * D, a_mlp2));
        mw.tensor(p + "mlp.2.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "mlp_ln.weight", {d}, Kind::F32, filled(D, 1.0f));
        mw.tensor(p + "mlp_ln.bias", {d}, Kind::F32, filled(D, 0.0f));
    }
    mw.tensor("encoder.ln_post.weight", {d}, Kind::F32, filled(D, 1.0f));
    mw.tensor("encoder.ln_post.bias", {d}, Kind::F32, filled(D, 0.0f));
}

// Random matrix of shape (rows = outputs, cols = inputs) whose output rows on
// reserved dimensions are zero, so that nothing but the chain writes there.
std::vector<float> out_proj(const ModelWriter &mw, const std::string &name, int rows, int cols, double a,
                            const Chain &c)
{
    std::vector<float> v = mw.uniform(name, size_t(rows) * size_t(cols), a);
    for (int r = 0; r < rows; ++r) {
        if (c.is_reserved(r)) {
            std::fill_n(v.begin() + ptrdiff_t(size_t(r) * size_t(cols)), cols, 0.0f);
        }
    }
    return v;
}

void write_decoder(ModelWriter &mw, const Hparams &hp, const Chain &c)
{
    const int d = hp.n_text_state, ctx = hp.n_text_ctx, nv = hp.n_vocab;
    const size_t D = size_t(d);

    // positions: small noise off the reserved dimensions
    {
        std::vector<float> pe = mw.uniform("decoder.positional_embedding", size_t(ctx) * D, 0.01);
        for (int p = 0; p < ctx; ++p)
            for (int i = 0; i < d; ++i)
                if (c.is_reserved(i))
                    pe[size_t(p) * D + size_t(i)] = 0.0f;
        mw.tensor("decoder.positional_embedding", {d, ctx}, Kind::F32, pe);
    }

    // token embedding (also the output projection)
    {
        // unrelated tokens: small random embeddings (self-logit ~ 3) off the
        // reserved dimensions; chain tokens: one-hot of size A
        std::vector<float> te = mw.uniform("decoder.token_embedding.weight", size_t(nv) * D, ustd(3.0 / d));
        for (int t = 0; t < nv; ++t) {
            float *row = te.data() + size_t(t) * D;
            for (int i = 0; i < d; ++i)
                if (c.is_reserved(i))
                    row[i] = 0.0f;
            auto it = c.dim.find(t);
            if (it != c.dim.end()) {
                std::fill_n(row, d, 0.0f);
                row[it->second] = float(c.amp);
            }
        }
        mw.tensor("decoder.token_embedding.weight", {d, nv}, Kind::Weight, te);
    }

    const double a_in = ustd(1.0 / std::sqrt(double(d)));
    // keep what the random parts add to the residual stream small next to
    // the chain token embeddings (A = 32/sqrt(n_state - 1))
    const double a_out = ustd(0.02 / std::sqrt(double(d)));
    const double a_mlp2 = ustd(0.02 / std::sqrt(4.0 * d));

    for (int l = 0; l < hp.n_text_layer; ++l) {
        const std::string p = "decoder.blocks." + std::to_string(l) + ".";
        const bool last = l == hp.n_text_layer - 1;
        for (const char *attn : {"attn", "cross_attn"}) {
            const std::string a = attn;
            const std::string q = p + a + ".";
            mw.tensor(q + "query.weight", {d, d}, Kind::Weight, mw.uniform(q + "query.weight", D * D, a_in));
            mw.tensor(q + "query.bias", {d}, Kind::F32, filled(D, 0.0f));
            mw.tensor(q + "key.weight", {d, d}, Kind::Weight, mw.uniform(q + "key.weight", D * D, a_in));
            mw.tensor(q + "value.weight", {d, d}, Kind::Weight, mw.uniform(q + "value.weight", D * D, a_in));
            mw.tensor(q + "value.bias", {d}, Kind::F32, filled(D, 0.0f));
            mw.tensor(q + "out.weight", {d, d}, Kind::Weight, out_proj(mw, q + "out.weight", d, d, a_out, c));
            mw.tensor(q + "out.bias", {d}, Kind::F32, filled(D, 0.0f));
            mw.tensor(p + a + "_ln.weight", {d}, Kind::F32, filled(D, 1.0f));
            mw.tensor(p + a + "_ln.bias", {d}, Kind::F32, filled(D, 0.0f));
        }

        std::vector<float> w0 = mw.uniform(p + "mlp.0.weight", 4 * D * D, a_in);
        std::vector<float> b0 = filled(4 * D, 0.0f);
        std::vector<float> w2 = out_proj(mw, p + "mlp.2.weight", d, 4 * d, a_mlp2, c);
        if (last) {
            // Hidden units 0..31 (one quantization block) belong to the chain:
            // unit j < #transitions computes z = w (LN(x)[dim(src)] - theta).
            // LN(x) on a reserved dimension is ~0 unless the current token is
            // that chain token (then it is a large fraction of sqrt(n_state)),
            // so the unit is either off (z <= -10, gelu ~ 0) or on (z >= 10);
            // when on it writes z*C onto the successor's dimension, which then
            // dominates the final layer norm.  Units #transitions..31 are dead.
            const double theta = 2.5;
            const double w = 4.0;
            const double C = 4.0 + 2.0 * c.amp;
            if (c.next.size() > 32)
                fail("internal error: chain too long");
            for (size_t j = 0; j < 32; ++j) {
                std::fill_n(w0.begin() + ptrdiff_t(j * D), d, 0.0f);
                for (int r = 0; r < d; ++r)
                    w2[size_t(r) * 4 * D + j] = 0.0f;
                if (j < c.next.size()) {
                    const auto [src, dst] = c.next[j];
                    w0[j * D + size_t(c.dim.at(src))] = float(w);
                    b0[j] = float(-w * theta);
                    w2[size_t(c.dim.at(dst)) * 4 * D + j] = float(C);
                }
            }
            // the random hidden units do not read reserved dimensions either
            for (size_t j = 32; j < 4 * D; ++j)
                for (int i = 0; i < d; ++i)
                    if (c.is_reserved(i))
                        w0[j * D + size_t(i)] = 0.0f;
        }
        mw.tensor(p + "mlp.0.weight", {d, 4 * d}, Kind::Weight, w0);
        mw.tensor(p + "mlp.0.bias", {4 * d}, Kind::F32, b0);
        mw.tensor(p + "mlp.2.weight", {4 * d, d}, Kind::Weight, w2);
        mw.tensor(p + "mlp.2.bias", {d}, Kind::F32, filled(D, 0.0f));
        mw.tensor(p + "mlp_ln.weight", {d}, Kind::F32, filled(D, 1.0f));
        mw.tensor(p + "mlp_ln.bias", {d}, Kind::F32, filled(D, 0.0f));
    }

    mw.tensor("decoder.ln.weight", {d}, Kind::F32, filled(D, 1.0f));
    {
        // EOT gets a constant +16: the fallback successor of every token
        std::vector<float> b = filled(D, 0.0f);
        b[size_t(c.dim.at(c.eot))] = float(16.0 / c.amp);
        mw.tensor("decoder.ln.bias", {d}, Kind::F32, b);
    }
}

// ---------------------------------------------------------------------------
// command line

struct Options {
    std::string out;
    std::string preset = "small";
    uint64_t seed = 1;
    std::string ftype = "f16";
    std::string vocab;
    std::string decoding = "quick";
    // Dimensions that override the preset's; 0 keeps it.
    int32_t audioCtx = 0, audioLayers = 0, textCtx = 0, textLayers = 0, mels = 0;
};

const char *const kUsage =
    "usage: make_test_model --out FILE [--preset small|base] [--seed N] [--ftype f32|f16] [--vocab MODEL-FILE]\n"
    "                       [--decoding quick|endless] [--audio-ctx N] [--audio-layers N] [--text-ctx N]\n"
    "                       [--text-layers N] [--mels N]\n";

int32_t dimension(const std::string &option, const std::string &value)
{
    size_t pos = 0;
    long parsed = 0;
    try {
        parsed = std::stol(value, &pos, 10);
    } catch (const std::exception &) {
        pos = 0;
    }
    if (pos != value.size() || parsed < 1 || parsed > (1 << 20))
        fail("invalid " + option + " '" + value + "'");
    return int32_t(parsed);
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            fail("missing value for '" + a + "'\n" + kUsage);
        const std::string v = argv[++i];
        if (a == "--out") {
            o.out = v;
        } else if (a == "--preset") {
            o.preset = v;
        } else if (a == "--seed") {
            size_t pos = 0;
            try {
                o.seed = std::stoull(v, &pos, 0);
            } catch (const std::exception &) {
                pos = 0;
            }
            if (pos != v.size() || v.empty() || v[0] == '-')
                fail("invalid --seed '" + v + "'");
        } else if (a == "--ftype") {
            o.ftype = v;
        } else if (a == "--vocab") {
            o.vocab = v;
        } else if (a == "--decoding") {
            o.decoding = v;
        } else if (a == "--audio-ctx") {
            o.audioCtx = dimension(a, v);
        } else if (a == "--audio-layers") {
            o.audioLayers = dimension(a, v);
        } else if (a == "--text-ctx") {
            o.textCtx = dimension(a, v);
        } else if (a == "--text-layers") {
            o.textLayers = dimension(a, v);
        } else if (a == "--mels") {
            o.mels = dimension(a, v);
        } else {
            fail("unknown option '" + a + "'\n" + kUsage);
        }
    }
    if (o.out.empty())
        fail(std::string("--out is required\n") + kUsage);
    if (o.preset != "small" && o.preset != "base")
        fail("invalid --preset '" + o.preset + "' (small|base)");
    if (o.ftype != "f16" && o.ftype != "f32")
        fail("invalid --ftype '" + o.ftype + "' (f32|f16)");
    if (o.decoding != "quick" && o.decoding != "endless")
        fail("invalid --decoding '" + o.decoding + "' (quick|endless)");
    return o;
}

std::string fmt_ts(int cs)
{
    char b[32];
    std::snprintf(b, sizeof b, "%d.%02d", cs / 100, cs % 100);
    return b;
}

int run(int argc, char **argv)
{
    const Options o = parse(argc, argv);

    Hparams hp;
    if (o.preset == "base") {
        hp.n_audio_state = hp.n_text_state = 512;
        hp.n_audio_head = hp.n_text_head = 8;
        hp.n_audio_layer = hp.n_text_layer = 6;
    }
    hp.ftype = o.ftype == "f16" ? 1 : 0;
    for (auto [value, field] : {std::pair{o.audioCtx, &hp.n_audio_ctx}, std::pair{o.audioLayers, &hp.n_audio_layer},
                                std::pair{o.textCtx, &hp.n_text_ctx}, std::pair{o.textLayers, &hp.n_text_layer},
                                std::pair{o.mels, &hp.n_mels}}) {
        if (value > 0)
            *field = value;
    }
    if (!o.vocab.empty() && hp.n_mels != kNMels)
        fail("--mels needs the synthesized vocabulary");

    TextAssets assets;
    if (!o.vocab.empty()) {
        assets = load_assets(o.vocab);
    } else {
        assets.n_mel = hp.n_mels;
        assets.filters = mel_filters(hp.n_mels, kNFft, 16000.0);
        assets.tokens = synthesize_vocab();
    }

    const Specials sp = specials_for(hp.n_vocab);
    const int n_text = std::min<int>(int(assets.tokens.size()), sp.eot);
    const std::vector<int> word = split_word(assets.tokens, n_text, kWord);
    if (word.empty()) {
        fail("cannot split \"" + std::string(kWord) + "\" into 2-3 distinct tokens of the vocabulary");
    }
    const bool endless = o.decoding == "endless";
    const Chain chain = make_chain(sp, word, hp.n_text_state, endless);

    // Write to a temporary file next to the output and rename it into place,
    // so that readers never see a half-written model.  Anything that exists
    // and is not a plain file (a device, a FIFO, a symlink) is written in place.
    namespace fs = std::filesystem;
    std::error_code st_ec;
    const fs::file_status st = fs::symlink_status(o.out, st_ec);
    const bool in_place = !st_ec && fs::exists(st) && !fs::is_regular_file(st);
    const std::string tmp =
        in_place
            ? o.out
            : o.out + ".tmp"
                  + std::to_string(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) % 1000000007u);
    uint64_t bytes = 0;
    int n_tensors = 0;
    try {
        Writer w(tmp);
        w.u32(kMagic);
        for (int32_t x : {hp.n_vocab, hp.n_audio_ctx, hp.n_audio_state, hp.n_audio_head, hp.n_audio_layer,
                          hp.n_text_ctx, hp.n_text_state, hp.n_text_head, hp.n_text_layer, hp.n_mels, hp.ftype})
            w.i32(x);
        w.i32(assets.n_mel);
        w.i32(assets.n_fft);
        w.f32s(assets.filters);
        w.i32(int32_t(assets.tokens.size()));
        for (const auto &t : assets.tokens) {
            w.u32(uint32_t(t.size()));
            w.bytes(t.data(), t.size());
        }

        ModelWriter mw(w, o.seed, hp.ftype == 1);
        write_encoder(mw, hp);
        write_decoder(mw, hp, chain);
        n_tensors = mw.count();
        w.close();
        bytes = w.size();

        if (!in_place) {
            std::error_code ec;
            fs::rename(tmp, o.out, ec);
            if (ec)
                fail("cannot rename '" + tmp + "' to '" + o.out + "': " + ec.message());
        }
    } catch (...) {
        if (!in_place) {
            std::error_code ec;
            fs::remove(tmp, ec);
        }
        throw;
    }

    std::string text;
    for (int t : word)
        text += assets.tokens[size_t(t)];
    const std::string decodes = endless ? "repeats \"" + text + "\" up to the token limit at every temperature"
                                        : "decodes to [+" + fmt_ts(0) + " --> +" + fmt_ts(100) + "] \"" + text + '"';
    std::printf("make_test_model: wrote %s (preset %s, %s, seed %llu, %s vocabulary, %d tensors, %.1f MB); "
                "each 30 s window %s%s\n",
                o.out.c_str(), o.preset.c_str(), o.ftype.c_str(), static_cast<unsigned long long>(o.seed),
                o.vocab.empty() ? "synthesized" : "copied", n_tensors, double(bytes) / 1e6, decodes.c_str(),
                hp.ftype == 0
                    ? "; note: whisper.cpp 1.9.x cannot run f32 models on the CPU (its conv1d needs f16 kernels)"
                    : "");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const Failure &e) {
        std::fprintf(stderr, "make_test_model: %s\n", e.what());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_test_model: error: %s\n", e.what());
    }
    return 1;
}
