#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

#include "RunOptions.h"
#include "SourceAudio.h"

// One media file the user added, with everything its row shows. A finished
// task's transcription is not part of it: the task store keeps it, by the
// task's id.
struct TranscriptionTask {
    struct FileType {
        enum class Kind {
            movie,
            audio,
            unsupported
        }; // order matters for hashing
        Kind kind = Kind::unsupported;
        QString extension; // as written in the file name, without the dot

        static FileType movie(QString extension) { return {Kind::movie, std::move(extension)}; }
        static FileType audio(QString extension) { return {Kind::audio, std::move(extension)}; }
        static FileType unsupported(QString extension) { return {Kind::unsupported, std::move(extension)}; }

        // Decides by the file name's extension, compared without regard to case
        // against these lists (lower case), which the file dialogs show too.
        static FileType forFileName(const QString &fileName);
        static const QStringList &audioExtensions();
        static const QStringList &videoExtensions();

        bool isSupported() const { return kind != Kind::unsupported; }
        friend bool operator==(const FileType &, const FileType &) = default;
    };

    class State {
    public:
        enum class Kind {
            notStarted,
            queued,
            loading,
            error,
            progress,
            done,
            canceled
        }; // order matters for hashing

        State() = default;
        static State notStarted() { return State(Kind::notStarted); }
        static State queued() { return State(Kind::queued); }
        static State loading() { return State(Kind::loading); }
        static State error(QString message);
        static State progress(double fraction);
        static State done() { return State(Kind::done); }
        static State canceled() { return State(Kind::canceled); }

        Kind kind() const { return m_kind; }
        bool is(Kind kind) const { return m_kind == kind; }
        // The payloads; each is meaningful only for its own case.
        const QString &message() const { return m_message; }
        double fraction() const { return m_fraction; }

        friend bool operator==(const State &a, const State &b);
        friend size_t qHash(const State &state, size_t seed) noexcept;

    private:
        explicit State(Kind kind) : m_kind(kind) {}
        Kind m_kind = Kind::notStarted;
        QString m_message;
        double m_fraction = 0;
    };

    QUuid id;
    FileType fileType;
    std::int64_t fileSize = 0;
    double duration = 0;
    QUrl fileURL;
    State state;
    std::optional<SourceAudio> sourceAudio;
    // When the task was added, and when its transcription finished (UTC).
    QDateTime addedAt;
    QDateTime finishedAt;
    // The speech model that made the transcription (its catalogue name, or
    // its file's name).
    QString modelName;
    // It was waiting or running when the program ended, and is not started
    // now; it says so until it is queued again.
    bool interrupted = false;
    // What its run asks besides the language: translation, vocabulary, speakers.
    RunOptions options;

    bool isStartable() const { return state.is(State::Kind::notStarted) || state.is(State::Kind::canceled); }
    bool isActive() const
    {
        return state.is(State::Kind::queued) || state.is(State::Kind::loading) || state.is(State::Kind::progress);
    }
    bool isCanceled() const { return state.is(State::Kind::canceled); }
    // A run that failed may run again: its file is one the engine reads.
    bool isRetryable() const { return state.is(State::Kind::error) && fileType.isSupported(); }

    // The media file's name, extension included.
    QString fileName() const;

    friend bool operator==(const TranscriptionTask &, const TranscriptionTask &) = default;
};

size_t qHash(const TranscriptionTask::FileType &value, size_t seed = 0) noexcept;
size_t qHash(const TranscriptionTask::State &state, size_t seed = 0) noexcept;
size_t qHash(const TranscriptionTask &value, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(TranscriptionTask)
