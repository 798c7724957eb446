/*
 * Packs a list of tokens into a byte string and unpacks it again through QDataStream. Both
 * directions set up their stream with the same helper, then take a version byte, a count and the
 * fields of each token in one fixed order. Nothing in the bytes names a field, so encode and
 * decode must change together, and the version with them.
 */
#include "TokenBlob.h"

#include <QDataStream>
#include <QIODevice>

namespace TokenBlob {

namespace {

constexpr quint8 formatVersion = 1;

// QDataStream would otherwise write big-endian and store a float in eight bytes, so reader and
// writer must both pass through here.
QDataStream &stream(QDataStream &s)
{
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    return s;
}

void writeSpeaker(QDataStream &out, const std::optional<QString> &speaker)
{
    out << bool(speaker);
    if (speaker)
        out << speaker->toUtf8();
}

bool readSpeaker(QDataStream &in, std::optional<QString> *speaker)
{
    bool has = false;
    in >> has;
    if (!has) {
        speaker->reset();
        // A stream that ended too early also yields false for the flag; the status tells that from
        // a token without a speaker.
        return in.status() == QDataStream::Ok;
    }
    QByteArray text;
    in >> text;
    *speaker = QString::fromUtf8(text);
    return in.status() == QDataStream::Ok;
}

} // namespace

QByteArray encode(const QList<Token> &tokens)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    stream(out) << formatVersion << quint32(tokens.size());
    for (const Token &token : tokens) {
        const TokenData &d = token.data;
        out << qint32(token.id) << qint32(token.index) << token.text.toUtf8();
        writeSpeaker(out, token.speaker);
        out << qint64(d.id) << qint64(d.tid) << d.probability << d.logProbability << d.timestampProbability
            << d.sumTimestampProbabilities << qint64(d.startTime) << qint64(d.endTime) << d.voiceLength;
    }
    return bytes;
}

std::optional<QList<Token>> decode(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint8 version = 0;
    quint32 count = 0;
    stream(in) >> version >> count;
    // Every token takes at least 60 bytes: a count past that is damage.
    if (in.status() != QDataStream::Ok || version != formatVersion || count > quint32(bytes.size() / 60))
        return std::nullopt;
    QList<Token> tokens;
    // The count was checked against the byte size first, so a damaged one cannot ask for a huge
    // reserve: 150 bytes allow 150 / 60 = 2 tokens.
    tokens.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        Token token;
        TokenData &d = token.data;
        qint32 id = 0, index = 0;
        qint64 dataId = 0, tid = 0, start = 0, end = 0;
        QByteArray text;
        in >> id >> index >> text;
        if (!readSpeaker(in, &token.speaker))
            return std::nullopt;
        in >> dataId >> tid >> d.probability >> d.logProbability >> d.timestampProbability
            >> d.sumTimestampProbabilities >> start >> end >> d.voiceLength;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        token.id = id;
        token.index = index;
        token.text = QString::fromUtf8(text);
        d.id = dataId;
        d.tid = tid;
        d.startTime = start;
        d.endTime = end;
        tokens.append(std::move(token));
    }
    // Bytes left after the last token mean count and content disagree, so the whole list is
    // refused.
    if (!in.atEnd())
        return std::nullopt;
    return tokens;
}

} // namespace TokenBlob
