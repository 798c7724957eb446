#include "Log.h"

#include <atomic>

Q_LOGGING_CATEGORY(lcWhisper, "whisper", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMain, "main", QtInfoMsg)

namespace {

std::atomic<int> &shownFlag()
{
    // -1 = not decided yet; read the environment on first use.
    static std::atomic<int> flag{-1};
    return flag;
}

} // namespace

namespace Log {

bool privateValuesShown()
{
    int value = shownFlag().load(std::memory_order_relaxed);
    if (value < 0) {
        value = qEnvironmentVariableIntValue("PARLUNE_PRIVATE_LOGS") != 0 ? 1 : 0;
        shownFlag().store(value, std::memory_order_relaxed);
    }
    return value == 1;
}

void setPrivateValuesShown(bool shown)
{
    shownFlag().store(shown ? 1 : 0, std::memory_order_relaxed);
}

QString privateValue(const QString &value)
{
    return privateValuesShown() ? value : QStringLiteral("<private>");
}

} // namespace Log
