#include "RunOptions.h"

QString rawValue(SpeechTask task)
{
    return task == SpeechTask::translate ? QStringLiteral("translate") : QStringLiteral("transcribe");
}

std::optional<SpeechTask> speechTaskFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("transcribe"))
        return SpeechTask::transcribe;
    if (raw == QLatin1String("translate"))
        return SpeechTask::translate;
    return std::nullopt;
}

size_t qHash(const RunOptions &value, size_t seed) noexcept
{
    return qHashMulti(seed, int(value.task), int(value.speakers), value.vocabulary);
}
