#include "TranscriptionJson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QJsonValue speakerValue(const std::optional<QString> &speaker)
{
    return speaker ? QJsonValue(*speaker) : QJsonValue(QJsonValue::Null);
}

// JSON has no infinities (Qt writes them as null, which reads back as no
// number): the log of a zero probability is kept as the lowest float instead.
double finite(float value)
{
    if (std::isnan(value))
        return 0;
    return double(std::clamp(value, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()));
}

QJsonObject encodeTokenData(const TokenData &d)
{
    return {
        {QStringLiteral("id"), qint64(d.id)},
        {QStringLiteral("tid"), qint64(d.tid)},
        {QStringLiteral("probability"), finite(d.probability)},
        {QStringLiteral("logProbability"), finite(d.logProbability)},
        {QStringLiteral("timestampProbability"), finite(d.timestampProbability)},
        {QStringLiteral("sumTimestampProbabilities"), finite(d.sumTimestampProbabilities)},
        {QStringLiteral("startTime"), qint64(d.startTime)},
        {QStringLiteral("endTime"), qint64(d.endTime)},
        {QStringLiteral("voiceLength"), finite(d.voiceLength)},
    };
}

QJsonObject encodeToken(const Token &t)
{
    return {
        {QStringLiteral("id"), t.id},
        {QStringLiteral("index"), t.index},
        {QStringLiteral("text"), t.text},
        {QStringLiteral("data"), encodeTokenData(t.data)},
        {QStringLiteral("speaker"), speakerValue(t.speaker)},
    };
}

QJsonObject encodeSegment(const Segment &s)
{
    QJsonArray tokens;
    for (const Token &token : s.tokens)
        tokens.append(encodeToken(token));
    return {
        {QStringLiteral("id"), qint64(s.id)},
        {QStringLiteral("index"), qint64(s.index)},
        {QStringLiteral("startTime"), qint64(s.startTime)},
        {QStringLiteral("endTime"), qint64(s.endTime)},
        {QStringLiteral("text"), s.text},
        {QStringLiteral("tokens"), tokens},
        {QStringLiteral("speaker"), speakerValue(s.speaker)},
    };
}

QJsonObject encodeLanguage(const SourceAudio &language)
{
    return {{QStringLiteral("id"), language.id},
            {QStringLiteral("code"), language.code},
            {QStringLiteral("name"), language.name}};
}

QJsonValue encodeShortfall(const std::optional<AudioShortfall> &shortfall)
{
    if (!shortfall)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("readSeconds"), shortfall->readSeconds},
                       {QStringLiteral("totalSeconds"), shortfall->totalSeconds}};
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

QByteArray encode(const Transcription &transcription)
{
    QJsonArray segments;
    for (const Segment &segment : transcription.segments)
        segments.append(encodeSegment(segment));
    QJsonObject root{
        {QStringLiteral("id"), transcription.id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("fileName"), transcription.fileName},
        {QStringLiteral("sourceAudio"), encodeLanguage(transcription.sourceAudio)},
        {QStringLiteral("segments"), segments},
        {QStringLiteral("shortfall"), encodeShortfall(transcription.shortfall)},
    };
    if (transcription.detectedLanguage)
        root.insert(QStringLiteral("detectedLanguage"), encodeLanguage(*transcription.detectedLanguage));
    // Written for a translation only, so a transcription's file stays as it was.
    if (transcription.task != SpeechTask::transcribe)
        root.insert(QStringLiteral("task"), rawValue(transcription.task));
    if (transcription.processor)
        root.insert(QStringLiteral("processor"), *transcription.processor);
    if (transcription.failedProcessor)
        root.insert(QStringLiteral("failedProcessor"), *transcription.failedProcessor);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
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
