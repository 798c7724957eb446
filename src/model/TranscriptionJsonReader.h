#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "Transcription.h"

class QIODevice;

// Reads a saved transcription (the json form of TranscriptionJson) as it
// comes, piece by piece: neither the bytes nor a tree of the document are
// held whole, and a reader that does not need the tokens only checks them.
//
// It accepts what TranscriptionJson::decode accepts and gives the same
// transcription, the same key winning when one is given twice, except for
// three things no writer of JSON makes: numbers must be written as JSON
// writes them ("1." and ".5" are refused), strings may not hold raw control
// characters, and an escaped high surrogate must begin a pair.
namespace TranscriptionJsonReader {

enum class Tokens {
    keep, // every token, as decode gives them
    skip, // checked as decode checks them, but every segment's list left empty
};

// Fills `buffer` with at most `capacity` bytes and returns how many; 0 at the
// end, -1 with `error` set when the bytes could not be read.
using Source = std::function<qint64(char *buffer, qint64 capacity, QString *error)>;

// nullopt with `error` set when the bytes are not a transcription, or the
// source's own error when it failed.
std::optional<Transcription> read(const Source &source, Tokens tokens, QString *error = nullptr);
std::optional<Transcription> read(const QByteArray &json, Tokens tokens, QString *error = nullptr);
std::optional<Transcription> read(QIODevice &device, Tokens tokens, QString *error = nullptr);

} // namespace TranscriptionJsonReader
