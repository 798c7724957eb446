#pragma once

#include <QLoggingCategory>
#include <QString>

// Engine start, sessions and audio conversion.
Q_DECLARE_LOGGING_CATEGORY(lcWhisper)
// Queue, media intake, export and screens.
Q_DECLARE_LOGGING_CATEGORY(lcMain)

namespace Log {

// Values that may identify the user's data (paths, texts, error details) are
// hidden unless PARLUNE_PRIVATE_LOGS=1 asks for them.
bool privateValuesShown();
void setPrivateValuesShown(bool shown);

// The form a private value takes in a log line.
QString privateValue(const QString &value);

} // namespace Log
