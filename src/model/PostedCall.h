#pragma once

#include <functional>

class QObject;

// Runs `call` later on the thread of `receiver`, unless the receiver is gone
// by then; from a worker, this is how a result reaches the main thread.
// Qt's event queue already orders the call after the post, but under a lock
// that ThreadSanitizer cannot see (Qt is not built with it); this adds one it
// can see. The post never waits for the call.
void postCall(QObject *receiver, std::function<void()> call);
