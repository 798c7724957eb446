#include "TranscriptionTask.h"

#include <QFileInfo>

using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

const QStringList &FileType::audioExtensions()
{
    // Containers and codecs FFmpeg reads; the screens list them in this order.
    static const QStringList extensions{QStringLiteral("wav"),  QStringLiteral("mp3"),  QStringLiteral("m4a"),
                                        QStringLiteral("caf"),  QStringLiteral("ogg"),  QStringLiteral("aac"),
                                        QStringLiteral("flac"), QStringLiteral("opus"), QStringLiteral("oga"),
                                        QStringLiteral("wma"),  QStringLiteral("aiff"), QStringLiteral("aif"),
                                        QStringLiteral("mka")};
    return extensions;
}

const QStringList &FileType::videoExtensions()
{
    static const QStringList extensions{QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),
                                        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi"),
                                        QStringLiteral("wmv"),  QStringLiteral("3gp"), QStringLiteral("3g2")};
    return extensions;
}

FileType FileType::forFileName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    const QString lowered = extension.toLower();
    if (audioExtensions().contains(lowered))
        return FileType::audio(extension);
    if (videoExtensions().contains(lowered))
        return FileType::movie(extension);
    return FileType::unsupported(extension);
}

State State::error(QString message)
{
    State state(Kind::error);
    state.m_message = std::move(message);
    return state;
}

State State::progress(double fraction)
{
    State state(Kind::progress);
    state.m_fraction = fraction;
    return state;
}

bool operator==(const State &a, const State &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case State::Kind::error: return a.m_message == b.m_message;
    case State::Kind::progress: return a.m_fraction == b.m_fraction;
    default: return true;
    }
}

size_t qHash(const State &state, size_t seed) noexcept
{
    seed = qHashMulti(seed, int(state.m_kind));
    switch (state.m_kind) {
    case State::Kind::error: return qHash(state.m_message, seed);
    case State::Kind::progress: return qHash(state.m_fraction, seed);
    default: return seed;
    }
}

size_t qHash(const FileType &value, size_t seed) noexcept
{
    return qHashMulti(seed, int(value.kind), value.extension);
}

QString TranscriptionTask::fileName() const
{
    return fileURL.fileName();
}

size_t qHash(const TranscriptionTask &v, size_t seed) noexcept
{
    seed = qHashMulti(seed, v.id, v.fileType, v.fileSize, v.duration, v.fileURL, v.state);
    seed = v.sourceAudio ? qHashMulti(seed, 1, *v.sourceAudio) : qHashMulti(seed, 0);
    return qHashMulti(seed, v.addedAt, v.finishedAt, v.modelName, v.interrupted, v.options);
}
