#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <stop_token>

#include "model/SpeakerLabels.h"
#include "model/Transcription.h"

// The engine's input: a 16 kHz mono 16-bit PCM WAV file in the temporary
// folder, on the recording's own timeline: audio that a video's container
// places after its start is preceded by as much silence.
struct ConvertedAudio {
    QString wavURL; // absolute path of the WAV file; the caller removes it
    qint64 sampleCount = 0;
    // Set when the recording ended before the length it announced (cut short,
    // damaged, or shortened while it was read); the file holds what was read.
    std::optional<AudioShortfall> shortfall;

    friend bool operator==(const ConvertedAudio &, const ConvertedAudio &) = default;
};

class AudioConversionError : public std::exception {
public:
    enum class Kind {
        unreadableFile, // missing, vanished, a folder, no permission; detail: the system's reason
        unknownFormat, // not a media file FFmpeg knows, or too damaged to open
        noAudioTrack,
        undecodableAudio, // detail: FFmpeg's reason
        writeFailed, // detail: the system's reason
        canceled, // the caller asked the conversion to stop
    };

    explicit AudioConversionError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    // The message the user sees as the task's error.
    QString localizedDescription() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

// Converts a media file to the engine's input. `format` is the file name's
// extension as written; Ogg Vorbis goes through libvorbis first, everything
// else straight to FFmpeg, which takes the audio track marked default (else
// the one it rates best). Synchronous and safe to call from several threads
// at once. Stops soon after `stop` is requested (throwing canceled). Throws
// AudioConversionError; on failure nothing is left behind in the temporary
// folder. The path is the system's bytes, or a file URL carrying them; the
// QString form is for names Qt can spell. With `channelEnergy`, each channel's
// energy per tick of the converted file is measured on the way (a mono
// recording gives one channel).
ConvertedAudio convertAudioFile(const QByteArray &filePath, const QString &format, const std::stop_token &stop = {},
                                ChannelEnergy *channelEnergy = nullptr);
ConvertedAudio convertAudioFile(const QUrl &fileURL, const QString &format, const std::stop_token &stop = {},
                                ChannelEnergy *channelEnergy = nullptr);
ConvertedAudio convertAudioFile(const QString &filePath, const QString &format, const std::stop_token &stop = {},
                                ChannelEnergy *channelEnergy = nullptr);

// Deletes a converted file; false when it was not there or could not be removed.
bool removeConvertedAudio(const QString &path);
