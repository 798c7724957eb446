#include "ModelFileCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <ggml.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t fileMagic = 0x67676d6c; // "ggml", little-endian

QString tr(const char *text)
{
    return QCoreApplication::translate("ModelFileCheck", text);
}

// Reads little-endian numbers and skips data, remembering whether the file
// ran out on the way.
class Reader {
public:
    explicit Reader(QFile &file) : m_file(file), m_size(file.size()) {}

    bool ended() const { return m_ended; }
    bool atEnd() const { return m_file.pos() >= m_size; }
    qint64 left() const { return m_size - m_file.pos(); }

    std::int32_t int32()
    {
        std::int32_t value = 0;
        read(&value, sizeof value);
        return value;
    }
    QByteArray bytes(qint64 count)
    {
        if (count < 0 || count > left()) {
            m_ended = true;
            return {};
        }
        QByteArray data = m_file.read(count);
        m_ended = m_ended || data.size() != count;
        return data;
    }
    // QIODevice::skip passes over what the read buffer holds without a
    // system call; a seek would drop the buffer and call lseek for each of
    // the vocabulary's 51,865 words, which took longer than all the rest.
    void skip(qint64 count)
    {
        if (count < 0 || count > left() || m_file.skip(count) != count)
            m_ended = true;
    }

private:
    void read(void *out, qint64 size)
    {
        if (m_file.read(static_cast<char *>(out), size) != size)
            m_ended = true;
    }

    QFile &m_file;
    const qint64 m_size;
    bool m_ended = false;
};

bool within(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return value >= low && value <= high;
}

// The weight types whisper.cpp maps to a tensor type; others stop it.
bool knownWeightType(std::int32_t ftype)
{
    if (ftype < 0)
        return false;
    const std::int32_t type = ftype % GGML_QNT_VERSION_FACTOR;
    return type == 0 || type == 1 || type == 2 || type == 3 || within(type, 7, 27);
}

// Tensor name → number of elements.
using Shapes = QHash<QByteArray, std::int64_t>;

struct Tensors {
    Shapes elements;
    std::optional<QString> problem;
};

// Walks the tensor records to the end of the file.
Tensors readTensors(Reader &reader)
{
    Tensors tensors;
    while (!reader.atEnd()) {
        const std::int32_t dims = reader.int32();
        const std::int32_t nameLength = reader.int32();
        const std::int32_t type = reader.int32();
        if (reader.ended())
            return {{}, tr("the file ends inside its weights")};
        if (!within(dims, 0, 4) || !within(nameLength, 1, 256) || !within(type, 0, GGML_TYPE_COUNT - 1)
            || ggml_blck_size(ggml_type(type)) <= 0 || ggml_type_size(ggml_type(type)) == 0) {
            return {{}, tr("its weights are damaged")};
        }
        std::int64_t elements = 1;
        for (int i = 0; i < dims; ++i) {
            const std::int32_t extent = reader.int32();
            if (!within(extent, 1, 1 << 24))
                return {{}, tr("its weights are damaged")};
            elements *= extent;
        }
        const QByteArray name = reader.bytes(nameLength);
        const std::int64_t block = ggml_blck_size(ggml_type(type));
        if (reader.ended())
            return {{}, tr("the file ends inside its weights")};
        if (elements % block != 0 || tensors.elements.contains(name))
            return {{}, tr("its weights are damaged")};
        reader.skip(elements / block * std::int64_t(ggml_type_size(ggml_type(type))));
        if (reader.ended())
            return {{}, tr("the file ends inside its weights")};
        tensors.elements.insert(name, elements);
    }
    return tensors;
}

// What the engine builds from the header: every tensor and its size. A file
// whose tensors match holds every byte the engine allocates.
Shapes speechShapes(std::int64_t state, std::int64_t audioCtx, std::int64_t textCtx, std::int64_t vocab,
                    std::int64_t mels, int audioLayers, int textLayers)
{
    Shapes shapes{{"encoder.positional_embedding", state * audioCtx},
                  {"encoder.conv1.weight", 3 * mels * state},
                  {"encoder.conv1.bias", state},
                  {"encoder.conv2.weight", 3 * state * state},
                  {"encoder.conv2.bias", state},
                  {"encoder.ln_post.weight", state},
                  {"encoder.ln_post.bias", state},
                  {"decoder.positional_embedding", state * textCtx},
                  {"decoder.token_embedding.weight", state * vocab},
                  {"decoder.ln.weight", state},
                  {"decoder.ln.bias", state}};
    const std::pair<const char *, std::int64_t> block[] = {{"mlp_ln.weight", state},
                                                           {"mlp_ln.bias", state},
                                                           {"mlp.0.weight", 4 * state * state},
                                                           {"mlp.0.bias", 4 * state},
                                                           {"mlp.2.weight", 4 * state * state},
                                                           {"mlp.2.bias", state},
                                                           {"attn_ln.weight", state},
                                                           {"attn_ln.bias", state},
                                                           {"attn.query.weight", state * state},
                                                           {"attn.query.bias", state},
                                                           {"attn.key.weight", state * state},
                                                           {"attn.value.weight", state * state},
                                                           {"attn.value.bias", state},
                                                           {"attn.out.weight", state * state},
                                                           {"attn.out.bias", state}};
    const std::pair<const char *, std::int64_t> cross[] = {{"cross_attn_ln.weight", state},
                                                           {"cross_attn_ln.bias", state},
                                                           {"cross_attn.query.weight", state * state},
                                                           {"cross_attn.query.bias", state},
                                                           {"cross_attn.key.weight", state * state},
                                                           {"cross_attn.value.weight", state * state},
                                                           {"cross_attn.value.bias", state},
                                                           {"cross_attn.out.weight", state * state},
                                                           {"cross_attn.out.bias", state}};
    for (int i = 0; i < audioLayers; ++i) {
        for (const auto &[name, elements] : block)
            shapes.insert("encoder.blocks." + QByteArray::number(i) + '.' + name, elements);
    }
    for (int i = 0; i < textLayers; ++i) {
        for (const auto &[name, elements] : block)
            shapes.insert("decoder.blocks." + QByteArray::number(i) + '.' + name, elements);
        for (const auto &[name, elements] : cross)
            shapes.insert("decoder.blocks." + QByteArray::number(i) + '.' + name, elements);
    }
    return shapes;
}

std::optional<QString> compareTensors(const Tensors &found, const Shapes &expected)
{
    if (found.problem)
        return found.problem;
    for (auto it = found.elements.begin(); it != found.elements.end(); ++it) {
        const auto wanted = expected.constFind(it.key());
        if (wanted == expected.constEnd())
            return tr("it holds a weight the engine does not know (%1)").arg(QString::fromUtf8(it.key()));
        if (*wanted != it.value())
            return tr("the weight %1 does not fit the model's dimensions").arg(QString::fromUtf8(it.key()));
    }
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!found.elements.contains(it.key()))
            return tr("the weight %1 is missing").arg(QString::fromUtf8(it.key()));
    }
    return std::nullopt;
}

// The voice-activity model starts with its type's name where a speech model
// has its vocabulary size.
bool looksLikeVoiceActivityModel(Reader &reader)
{
    const std::int32_t length = reader.int32();
    if (!within(length, 1, 64))
        return false;
    return reader.bytes(length).startsWith("silero");
}

// What whisper.cpp can compute, with a margin over the published
// architectures (tiny to large-v3: state 384–1280, 4–32 layers, 6–20 heads of
// 64, contexts 1500 and 448, 80 or 128 mels, vocabularies of 51,864–51,866).
// Past these, the engine fails inside ggml rather than returning an error:
// 64 decoder layers overflow its graph (an assertion that ends the process),
// a text context of 65,536 throws from std::vector, and an audio context of
// 65,536 or 1,024 mels compute a window for minutes.
struct SpeechLimits {
    static constexpr std::int32_t vocabulary = 65536;
    static constexpr std::int32_t audioContext = 3000;
    static constexpr std::int32_t textContext = 2048;
    static constexpr std::int32_t state = 2048;
    static constexpr std::int32_t heads = 64;
    static constexpr std::int32_t layers = 48;
    static constexpr std::int32_t mels = 256;
};

// The bytes a run's state takes beside the weights, roughly: the key/value
// caches (self attention for up to eight decoders, cross attention once, f16)
// and the logits of a 448-token batch. A model whose state exceeds half the
// memory the process may take would be killed by the system half-way.
std::int64_t stateBytes(std::int64_t state, std::int64_t audioCtx, std::int64_t textCtx, std::int64_t textLayers,
                        std::int64_t vocab)
{
    const std::int64_t caches = 2 * 2 * state * textLayers * (8 * textCtx + audioCtx);
    const std::int64_t logits = 448 * vocab * 4;
    return caches + logits;
}

std::int64_t physicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : std::numeric_limits<std::int64_t>::max();
}

// The smallest memory.max of this process's control group and the groups
// above it (cgroup v2), as a container or a systemd unit sets it.
std::optional<std::int64_t> controlGroupLimit()
{
    QFile membership(QStringLiteral("/proc/self/cgroup"));
    if (!membership.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = membership.readLine().trimmed();
    if (!line.startsWith("0::/"))
        return std::nullopt;
    std::optional<std::int64_t> smallest;
    for (QString group = QString::fromUtf8(line.mid(3)); group.size() > 1;
         group = group.left(std::max<qsizetype>(group.lastIndexOf(QLatin1Char('/')), 1))) {
        QFile limit(QStringLiteral("/sys/fs/cgroup") + group + QStringLiteral("/memory.max"));
        bool isNumber = false;
        const std::int64_t bytes =
            limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong(&isNumber) : 0;
        if (isNumber && bytes > 0)
            smallest = std::min(bytes, smallest.value_or(bytes));
    }
    return smallest;
}

// What this process may take: the computer's memory, or less where a limit
// on its address space or its control group says so.
std::int64_t usableMemory()
{
    std::int64_t usable = physicalMemory();
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        usable = std::min(usable, std::int64_t(limit.rlim_cur));
    if (const std::optional<std::int64_t> group = controlGroupLimit())
        usable = std::min(usable, *group);
    return usable;
}

std::optional<QString> checkSpeech(Reader &reader)
{
    std::array<std::int32_t, 11> h{};
    for (std::int32_t &value : h)
        value = reader.int32();
    if (reader.ended())
        return tr("the file ends inside its header");
    const auto [vocab, audioCtx, audioState, audioHead, audioLayers, textCtx, textState, textHead, textLayers, mels,
                ftype] = h;
    if (!knownWeightType(ftype))
        return tr("its weight type %1 is unknown").arg(ftype);
    using L = SpeechLimits;
    const bool plausible =
        within(vocab, 51864, L::vocabulary) && within(audioCtx, 1, L::audioContext) && within(audioState, 1, L::state)
        && within(audioHead, 1, L::heads) && audioState % audioHead == 0 && within(audioLayers, 1, L::layers)
        && within(textCtx, 1, L::textContext) && textState == audioState && within(textHead, 1, L::heads)
        && textState % textHead == 0 && within(textLayers, 1, L::layers) && within(mels, 1, L::mels);
    if (!plausible && !ModelFileCheck::unboundedModelsAccepted())
        return tr("its dimensions are not those of a speech model the engine can compute");
    if (stateBytes(textState, audioCtx, textCtx, textLayers, vocab) > usableMemory() / 2)
        return tr("it needs more memory than this computer has");

    const std::int32_t filterMels = reader.int32();
    const std::int32_t filterFft = reader.int32();
    if (!within(filterMels, 1, SpeechLimits::mels) || !within(filterFft, 1, 1 << 16))
        return reader.ended() ? tr("the file ends inside its header") : tr("its filters are damaged");
    reader.skip(std::int64_t(filterMels) * filterFft * 4);
    const std::int32_t tokens = reader.int32();
    if (!within(tokens, 0, vocab))
        return reader.ended() ? tr("the file ends inside its vocabulary") : tr("its vocabulary is damaged");
    for (std::int32_t i = 0; i < tokens && !reader.ended(); ++i) {
        const std::int32_t length = reader.int32();
        if (!within(length, 0, 1024))
            return tr("its vocabulary is damaged");
        reader.skip(length);
    }
    if (reader.ended())
        return tr("the file ends inside its vocabulary");

    const Tensors tensors = readTensors(reader);
    if (!tensors.problem && tensors.elements.isEmpty()) {
        if (ModelFileCheck::emptyModelsAccepted())
            return std::nullopt;
        return tr("it holds no weights");
    }
    return compareTensors(tensors, speechShapes(audioState, audioCtx, textCtx, vocab, mels, audioLayers, textLayers));
}

std::optional<QString> checkVoiceActivity(Reader &reader)
{
    const std::int32_t typeLength = reader.int32();
    if (reader.ended())
        return tr("the file ends inside its header");
    if (!within(typeLength, 1, 64) || !reader.bytes(typeLength).startsWith("silero"))
        return tr("it is a speech model or another file, not a voice-activity model");
    for (int i = 0; i < 3; ++i)
        reader.int32(); // the model's version
    const std::int32_t window = reader.int32();
    const std::int32_t context = reader.int32();
    // The engine builds exactly four encoder layers from the header.
    const std::int32_t layers = reader.int32();
    if (reader.ended())
        return tr("the file ends inside its header");
    if (!within(window, 1, 1 << 16) || !within(context, 1, 1 << 16) || layers != 4)
        return tr("its dimensions are not those of a voice-activity model");
    // Per encoder layer its input and output channels and kernel size; then
    // the memory's input and hidden sizes and the last layer's in and out.
    std::array<std::int64_t, 16> d{};
    for (std::int64_t &value : d) {
        value = reader.int32();
        if (!within(value, 1, 1024))
            return reader.ended() ? tr("the file ends inside its header")
                                  : tr("its dimensions are not those of a voice-activity model");
    }
    const std::int64_t hidden = d[13];
    Shapes expected{{"_model.stft.forward_basis_buffer", 256 * 258},
                    {"_model.decoder.rnn.weight_ih", hidden * 4 * hidden},
                    {"_model.decoder.rnn.weight_hh", hidden * 4 * hidden},
                    {"_model.decoder.rnn.bias_ih", 4 * hidden},
                    {"_model.decoder.rnn.bias_hh", 4 * hidden},
                    {"_model.decoder.decoder.2.weight", d[14]},
                    {"_model.decoder.decoder.2.bias", 1}};
    for (int i = 0; i < layers; ++i) {
        const QByteArray prefix = "_model.encoder." + QByteArray::number(i);
        expected.insert(prefix + ".reparam_conv.weight", d[3 * i] * d[3 * i + 1] * d[3 * i + 2]);
        expected.insert(prefix + ".reparam_conv.bias", d[3 * i + 1]);
    }
    const Tensors tensors = readTensors(reader);
    if (!tensors.problem && tensors.elements.isEmpty())
        return tr("it holds no weights");
    return compareTensors(tensors, expected);
}

} // namespace

namespace ModelFileCheck {

bool emptyModelsAccepted()
{
    return qEnvironmentVariableIntValue("PARLUNE_ACCEPT_EMPTY_MODEL") == 1;
}

bool unboundedModelsAccepted()
{
    return qEnvironmentVariableIntValue("PARLUNE_ACCEPT_UNBOUNDED_MODEL") == 1;
}

std::optional<QString> problem(const QString &path, Kind kind)
{
    // Looked at before opening: opening a FIFO waits for a writer.
    const QFileInfo info(path);
    if (!info.exists())
        return tr("there is no such file");
    if (!info.isFile())
        return tr("it is not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    Reader reader(file);
    if (std::uint32_t(reader.int32()) != fileMagic || reader.ended())
        return tr("it is not a whisper.cpp model file");
    if (kind == Kind::voiceActivity)
        return checkVoiceActivity(reader);
    {
        Reader peek(file);
        const bool voiceActivity = looksLikeVoiceActivityModel(peek);
        file.seek(4);
        if (voiceActivity)
            return tr("it is a voice-activity model, not a speech model");
    }
    return checkSpeech(reader);
}

} // namespace ModelFileCheck
