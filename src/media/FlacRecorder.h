#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

// Writes a recording as it comes: 16 kHz mono FLAC (16 bits), each piece
// handed to the system as soon as it is encoded, so a process that is killed
// leaves a file that reads up to its last piece (its header then gives no
// length, which FLAC allows). finish() writes the length and syncs the file.
//
// The recording is a new file, never written over an existing one: an
// earlier state to keep does not exist, and a file beside it to rename would
// not survive a kill as the recording.
class FlacRecorder {
public:
    static constexpr int sampleRate = 16000;

    // Creates the file (it must not exist yet); nullptr with `error` set.
    static std::unique_ptr<FlacRecorder> create(const QString &path, QString *error);
    ~FlacRecorder();
    FlacRecorder(const FlacRecorder &) = delete;
    FlacRecorder &operator=(const FlacRecorder &) = delete;

    // Encodes the samples (-1 to 1; beyond is clipped); false with `error`
    // set when the file cannot take them (a full disk), after which what was
    // written stays readable and finish() still closes it.
    bool append(std::span<const float> samples, QString *error);
    // Encodes what is left, writes the length, syncs and closes the file.
    bool finish(QString *error);

    // Samples handed to append() that the file holds or will hold.
    std::int64_t sampleCount() const;
    const QString &path() const;

private:
    struct Encoder;
    explicit FlacRecorder(std::unique_ptr<Encoder> encoder);
    std::unique_ptr<Encoder> m_encoder;
};
