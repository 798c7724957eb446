#include "TranscriptionJson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// JSON has no infinities: the log of a zero probability is kept as the
// lowest float instead, and no number is written as 0. Nor is -0, which
// Qt's reader takes for the integer 0: written again it would be "0".
float finite(float value)
{
    if (std::isnan(value) || value == 0)
        return 0;
    return std::clamp(value, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
}

// Writes a document as it goes, laid out as QJsonDocument lays it out
// (members in the order of their keys, which the callers keep; four spaces a
// level when indented), with every float as the shortest decimal that reads
// back as that float rather than as the double it widens to
// ("0.9", not "0.8999999761581421").
class JsonWriter {
public:
    explicit JsonWriter(TranscriptionJson::Layout layout) : m_indented(layout == TranscriptionJson::Layout::indented) {}

    void beginObject() { begin('{'); }
    void endObject() { end('}'); }
    void beginArray() { begin('['); }
    void endArray() { end(']'); }

    // The next member of an object; its value follows.
    void key(std::string_view name)
    {
        next();
        m_out += '"';
        m_out.append(name.data(), qsizetype(name.size()));
        m_out += m_indented ? "\": " : "\":";
        m_afterKey = true;
    }

    void value(const QString &text)
    {
        next();
        escaped(text);
    }
    void value(const std::optional<QString> &text)
    {
        if (text)
            value(*text);
        else
            null();
    }
    void value(std::int64_t integer) { digits(std::to_chars(m_digits.begin(), m_digits.end(), integer).ptr); }
    void value(float real) { digits(std::to_chars(m_digits.begin(), m_digits.end(), finite(real)).ptr); }
    void value(double real) { digits(std::to_chars(m_digits.begin(), m_digits.end(), real == 0 ? 0.0 : real).ptr); }
    void null()
    {
        next();
        m_out += "null";
    }

    QByteArray finish()
    {
        m_out += '\n';
        return std::move(m_out);
    }

private:
    void begin(char bracket)
    {
        next();
        m_out += bracket;
        if (m_indented)
            m_out += '\n';
        m_firsts.push_back(true);
    }

    void end(char bracket)
    {
        const bool empty = m_firsts.back();
        m_firsts.pop_back();
        if (m_indented) {
            if (!empty)
                m_out += '\n';
            indent();
        }
        m_out += bracket;
    }

    // What separates a value from the one before it: nothing after a key.
    void next()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_firsts.empty())
            return;
        if (!m_firsts.back())
            m_out += m_indented ? ",\n" : ",";
        m_firsts.back() = false;
        if (m_indented)
            indent();
    }

    void indent() { m_out.append(4 * qsizetype(m_firsts.size()), ' '); }

    void digits(const char *end)
    {
        next();
        m_out.append(m_digits.data(), qsizetype(end - m_digits.data()));
    }

    // As Qt escapes: quotes, backslashes and control characters; the rest as
    // UTF-8, and a lone surrogate, which UTF-8 cannot hold, as \uXXXX.
    void escaped(const QString &text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_out += '"';
        const char16_t *at = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *const end = at + text.size();
        while (at != end) {
            const char16_t *plain = at;
            while (plain != end && *plain >= 0x20 && *plain < 0x80 && *plain != u'"' && *plain != u'\\')
                ++plain;
            for (; at != plain; ++at)
                m_out += char(*at);
            if (at == end)
                break;
            const char32_t unit = *at++;
            if (unit < 0x80) {
                m_out += '\\';
                switch (unit) {
                case u'"':
                case u'\\': m_out += char(unit); break;
                case u'\b': m_out += 'b'; break;
                case u'\f': m_out += 'f'; break;
                case u'\n': m_out += 'n'; break;
                case u'\r': m_out += 'r'; break;
                case u'\t': m_out += 't'; break;
                default:
                    m_out += "u00";
                    m_out += hex[unit >> 4];
                    m_out += hex[unit & 0xf];
                }
            } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
                utf8(QChar::surrogateToUcs4(char16_t(unit), *at++));
            } else if (QChar::isSurrogate(unit)) {
                m_out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    m_out += hex[(unit >> shift) & 0xf];
            } else {
                utf8(unit);
            }
        }
        m_out += '"';
    }

    void utf8(char32_t c)
    {
        if (c < 0x800) {
            m_out += char(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            m_out += char(0xe0 | (c >> 12));
            m_out += char(0x80 | ((c >> 6) & 0x3f));
        } else {
            m_out += char(0xf0 | (c >> 18));
            m_out += char(0x80 | ((c >> 12) & 0x3f));
            m_out += char(0x80 | ((c >> 6) & 0x3f));
        }
        m_out += char(0x80 | (c & 0x3f));
    }

    const bool m_indented;
    QByteArray m_out;
    std::vector<bool> m_firsts; // per open container: nothing in it yet
    bool m_afterKey = false;
    std::array<char, 32> m_digits{};
};

// Every object's members in the order of their keys, as Qt wrote them.
void writeLanguage(JsonWriter &w, const SourceAudio &language)
{
    w.beginObject();
    w.key("code");
    w.value(language.code);
    w.key("id");
    w.value(std::int64_t(language.id));
    w.key("name");
    w.value(language.name);
    w.endObject();
}

void writeTokenData(JsonWriter &w, const TokenData &d)
{
    w.beginObject();
    w.key("endTime");
    w.value(d.endTime);
    w.key("id");
    w.value(d.id);
    w.key("logProbability");
    w.value(d.logProbability);
    w.key("probability");
    w.value(d.probability);
    w.key("startTime");
    w.value(d.startTime);
    w.key("sumTimestampProbabilities");
    w.value(d.sumTimestampProbabilities);
    w.key("tid");
    w.value(d.tid);
    w.key("timestampProbability");
    w.value(d.timestampProbability);
    w.key("voiceLength");
    w.value(d.voiceLength);
    w.endObject();
}

void writeToken(JsonWriter &w, const Token &t)
{
    w.beginObject();
    w.key("data");
    writeTokenData(w, t.data);
    w.key("id");
    w.value(std::int64_t(t.id));
    w.key("index");
    w.value(std::int64_t(t.index));
    w.key("speaker");
    w.value(t.speaker);
    w.key("text");
    w.value(t.text);
    w.endObject();
}

void writeSegment(JsonWriter &w, const Segment &s)
{
    w.beginObject();
    w.key("endTime");
    w.value(s.endTime);
    w.key("id");
    w.value(s.id);
    w.key("index");
    w.value(s.index);
    w.key("speaker");
    w.value(s.speaker);
    w.key("startTime");
    w.value(s.startTime);
    w.key("text");
    w.value(s.text);
    w.key("tokens");
    w.beginArray();
    for (const Token &token : s.tokens)
        writeToken(w, token);
    w.endArray();
    w.endObject();
}

void writeShortfall(JsonWriter &w, const std::optional<AudioShortfall> &shortfall)
{
    if (!shortfall) {
        w.null();
        return;
    }
    w.beginObject();
    w.key("readSeconds");
    w.value(shortfall->readSeconds);
    w.key("totalSeconds");
    w.value(shortfall->totalSeconds);
    w.endObject();
}

// Reading with every mismatch reported as a failure.
class Reader {
public:
    QString error;

    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

    template<typename Int> bool integer(const QJsonObject &o, const char *key, Int *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        // Doubles hold integers exactly only up to 2^53.
        constexpr double limit = 9007199254740992.0;
        if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > limit || d < double(std::numeric_limits<Int>::min())
            || d > double(std::numeric_limits<Int>::max()))
            return fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
        *out = Int(d);
        return true;
    }

    bool real(const QJsonObject &o, const char *key, float *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // Past a float's range the value would be infinite, which JSON cannot write back.
        if (!v.isDouble() || !std::isfinite(float(v.toDouble())))
            return fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
        *out = float(v.toDouble());
        return true;
    }

    bool string(const QJsonObject &o, const char *key, QString *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
        *out = v.toString();
        return true;
    }

    // Absent or null: not known (a transcription saved before it was kept).
    bool optionalString(const QJsonObject &o, const char *key, std::optional<QString> *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        out->reset();
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
        *out = v.toString();
        return true;
    }

    bool speaker(const QJsonObject &o, std::optional<QString> *out)
    {
        const QJsonValue v = o.value(QLatin1String("speaker"));
        if (v.isUndefined() || v.isNull()) {
            out->reset();
            return true;
        }
        if (!v.isString())
            return fail(QStringLiteral("\"speaker\" is not a string"));
        *out = v.toString();
        return true;
    }

    // Absent: transcribed in the language spoken.
    bool task(const QJsonObject &root, SpeechTask *out)
    {
        const QJsonValue v = root.value(QLatin1String("task"));
        if (v.isUndefined() || v.isNull()) {
            *out = SpeechTask::transcribe;
            return true;
        }
        const std::optional<SpeechTask> task = speechTaskFromRawValue(v.toString());
        if (!v.isString() || !task)
            return fail(QStringLiteral("\"task\" is neither \"transcribe\" nor \"translate\""));
        *out = *task;
        return true;
    }

    bool seconds(const QJsonObject &o, const char *key, double *out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble(-1);
        if (!v.isDouble() || !std::isfinite(d) || d < 0)
            return fail(QStringLiteral("\"%1\" is not a length in seconds").arg(QLatin1String(key)));
        *out = d;
        return true;
    }

    // Absent or null: the recording was read to its end.
    bool shortfall(const QJsonObject &root, std::optional<AudioShortfall> *out)
    {
        const QJsonValue v = root.value(QLatin1String("shortfall"));
        out->reset();
        if (v.isUndefined() || v.isNull())
            return true;
        QJsonObject o;
        AudioShortfall s;
        if (!(object(v, "\"shortfall\"", &o) && seconds(o, "readSeconds", &s.readSeconds)
              && seconds(o, "totalSeconds", &s.totalSeconds)))
            return false;
        *out = s;
        return true;
    }

    bool object(const QJsonValue &v, const char *what, QJsonObject *out)
    {
        if (!v.isObject())
            return fail(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
        *out = v.toObject();
        return true;
    }

    bool language(const QJsonValue &value, const char *what, SourceAudio *out)
    {
        QJsonObject o;
        return object(value, what, &o) && integer(o, "id", &out->id) && string(o, "code", &out->code)
               && string(o, "name", &out->name);
    }

    bool tokenData(const QJsonValue &value, TokenData *d)
    {
        QJsonObject o;
        return object(value, "\"data\"", &o) && integer(o, "id", &d->id) && integer(o, "tid", &d->tid)
               && real(o, "probability", &d->probability) && real(o, "logProbability", &d->logProbability)
               && real(o, "timestampProbability", &d->timestampProbability)
               && real(o, "sumTimestampProbabilities", &d->sumTimestampProbabilities)
               && integer(o, "startTime", &d->startTime) && integer(o, "endTime", &d->endTime)
               && real(o, "voiceLength", &d->voiceLength);
    }

    bool token(const QJsonValue &value, Token *t)
    {
        QJsonObject o;
        return object(value, "a token", &o) && integer(o, "id", &t->id) && integer(o, "index", &t->index)
               && string(o, "text", &t->text) && tokenData(o.value(QLatin1String("data")), &t->data)
               && speaker(o, &t->speaker);
    }

    // Absent in files written before segments had ids: one is given later.
    bool segmentId(const QJsonObject &o, std::int64_t *out)
    {
        *out = -1;
        return !o.contains(QLatin1String("id")) || integer(o, "id", out);
    }

    bool segment(const QJsonValue &value, Segment *s)
    {
        QJsonObject o;
        if (!(object(value, "a segment", &o) && integer(o, "index", &s->index) && integer(o, "startTime", &s->startTime)
              && integer(o, "endTime", &s->endTime) && string(o, "text", &s->text) && speaker(o, &s->speaker)
              && segmentId(o, &s->id)))
            return false;
        const QJsonValue tokens = o.value(QLatin1String("tokens"));
        if (tokens.isUndefined() || tokens.isNull())
            return true;
        if (!tokens.isArray())
            return fail(QStringLiteral("\"tokens\" is not a list"));
        const QJsonArray items = tokens.toArray();
        for (const QJsonValue item : items) {
            Token t;
            if (!token(item, &t))
                return false;
            s->tokens.append(std::move(t));
        }
        return true;
    }
};

} // namespace

namespace TranscriptionJson {

QByteArray encode(const Transcription &transcription, Layout layout)
{
    JsonWriter w(layout);
    w.beginObject();
    if (transcription.detectedLanguage) {
        w.key("detectedLanguage");
        writeLanguage(w, *transcription.detectedLanguage);
    }
    if (transcription.failedProcessor) {
        w.key("failedProcessor");
        w.value(*transcription.failedProcessor);
    }
    w.key("fileName");
    w.value(transcription.fileName);
    w.key("id");
    w.value(transcription.id.toString(QUuid::WithoutBraces));
    if (transcription.processor) {
        w.key("processor");
        w.value(*transcription.processor);
    }
    w.key("segments");
    w.beginArray();
    for (const Segment &segment : transcription.segments)
        writeSegment(w, segment);
    w.endArray();
    w.key("shortfall");
    writeShortfall(w, transcription.shortfall);
    w.key("sourceAudio");
    writeLanguage(w, transcription.sourceAudio);
    // Written for a translation only, so a transcription's file stays as it was.
    if (transcription.task != SpeechTask::transcribe) {
        w.key("task");
        w.value(rawValue(transcription.task));
    }
    w.endObject();
    return w.finish();
}

std::optional<Transcription> decode(const QByteArray &json, QString *error)
{
    auto failed = [error](const QString &message) -> std::optional<Transcription> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(
            QCoreApplication::translate("TranscriptionJson", "Not valid JSON: %1").arg(parseError.errorString()));
    if (!document.isObject())
        return failed(
            QCoreApplication::translate("TranscriptionJson", "Not a transcription: the top level is not an object"));

    Reader reader;
    const QJsonObject root = document.object();
    Transcription transcription;
    QString id;
    bool ok =
        reader.string(root, "id", &id) && reader.string(root, "fileName", &transcription.fileName)
        && reader.language(root.value(QLatin1String("sourceAudio")), "\"sourceAudio\"", &transcription.sourceAudio)
        && reader.shortfall(root, &transcription.shortfall) && reader.task(root, &transcription.task);
    const QJsonValue detected = root.value(QLatin1String("detectedLanguage"));
    if (ok && !detected.isUndefined() && !detected.isNull()) {
        SourceAudio language;
        ok = reader.language(detected, "\"detectedLanguage\"", &language);
        transcription.detectedLanguage = language;
    }
    ok = ok && reader.optionalString(root, "processor", &transcription.processor)
         && reader.optionalString(root, "failedProcessor", &transcription.failedProcessor);
    if (ok) {
        transcription.id = QUuid::fromString(id);
        if (transcription.id.isNull() && id != QUuid().toString(QUuid::WithoutBraces))
            ok = reader.fail(QStringLiteral("\"id\" is not a UUID"));
    }
    const QJsonValue segments = root.value(QLatin1String("segments"));
    if (ok && !segments.isArray())
        ok = reader.fail(QStringLiteral("\"segments\" is not a list"));
    if (ok) {
        const QJsonArray items = segments.toArray();
        for (const QJsonValue item : items) {
            Segment segment;
            if (!reader.segment(item, &segment)) {
                ok = false;
                break;
            }
            transcription.segments.append(std::move(segment));
        }
    }
    if (!ok)
        return failed(QCoreApplication::translate("TranscriptionJson", "Not a transcription: %1").arg(reader.error));
    transcription.settleSegmentIds();
    return transcription;
}

} // namespace TranscriptionJson
