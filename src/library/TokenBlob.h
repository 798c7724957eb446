#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "model/Transcription.h"

// A segment's tokens as the library stores them: one small binary record
// each (about 70 bytes, against some 330 in the json), floats bit for bit.
namespace TokenBlob {

QByteArray encode(const QList<Token> &tokens);
// nullopt when the bytes are not such a record (damaged, or from a newer version).
std::optional<QList<Token>> decode(const QByteArray &bytes);

} // namespace TokenBlob
