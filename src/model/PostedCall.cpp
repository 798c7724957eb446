#include "PostedCall.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace {

// Held across each post, taken before each call.
std::mutex handOver;

} // namespace

void postCall(QObject *receiver, std::function<void()> call)
{
    const std::lock_guard<std::mutex> posting(handOver);
    QMetaObject::invokeMethod(
        receiver,
        [call = std::move(call)] {
            {
                const std::lock_guard<std::mutex> received(handOver);
            }
            call();
        },
        Qt::QueuedConnection);
}
