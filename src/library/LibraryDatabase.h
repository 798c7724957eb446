#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

#include "model/Transcription.h"
#include "model/TranscriptionEdits.h"
#include "model/TranscriptionTask.h"

// The library file, `$XDG_DATA_HOME/Parlune/library.sqlite`: every task in
// list order and every finished transcription, with a full-text index over
// their names and texts. SQLite with a write-ahead journal, foreign keys and
// numbered migrations (`PRAGMA user_version`); every write is one
// transaction, so a killed process leaves the file as the last commit did.
//
// One connection, used on one thread only: the library's own in the
// application, the main thread in the command-line tool. Another process may
// write at the same time; a write waits up to `busyTimeout` for it.
class LibraryDatabase {
public:
    // The schema version this build writes.
    static constexpr int currentVersion = 6;
    // Long enough for another program's write (the command-line tool storing
    // a transcription); a write that still finds the file locked is kept and
    // tried again later.
    static constexpr int busyTimeoutMs = 2000;

    enum class Problem {
        none,
        // Not a database, cut short or failing its check: kept aside, a new one started.
        damaged,
        // Something else (a folder) has the file's name; left as it is.
        notAFile,
        // The folder or the file cannot be written (read-only, no room).
        cannotWrite,
        // Another program holds the file locked.
        busy,
        // Made by a newer version of Parlune: read, never written.
        newerVersion,
        // The disk is full.
        full,
        other
    };

    struct Hit {
        QUuid task;
        // Where the first segment holding a term is; -1 when only the name matched.
        std::int64_t segmentId = -1;
        QString snippet;
    };

    enum class Access {
        // Made with its folder when missing, brought up to this version, a
        // damaged file put aside.
        readWrite,
        // As it is, never changed (a program that only lists).
        readOnly
    };

    // The library in that file; an empty path is a library in memory.
    explicit LibraryDatabase(const QString &path, Access access = Access::readWrite);
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase &) = delete;
    LibraryDatabase &operator=(const LibraryDatabase &) = delete;

    // $XDG_DATA_HOME/Parlune/library.sqlite
    static QString defaultPath();

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_open; }
    bool isWritable() const { return m_open && !m_readOnly; }
    // Why the last step failed (or, after opening, what was found); none when it did not.
    Problem problem() const { return m_problem; }
    QString problemText() const { return m_problemText; }
    // Where a damaged file was put aside when it was opened; empty when it was not.
    const QString &keptAsidePath() const { return m_keptAside; }

    // The tasks in list order: those the list shows, or also those cleared
    // from it ("Clear Finished"), which the library keeps all the same.
    enum class Listing {
        listed,
        all
    };
    QList<TranscriptionTask> tasks(Listing listing = Listing::listed);
    // The transcription of a finished task; nullopt (with the problem set) when
    // it is not there or cannot be read.
    std::optional<Transcription> transcription(const QUuid &taskId);
    // The engine's result of an edited one (an unedited one is its own).
    std::optional<Transcription> originalTranscription(const QUuid &taskId);
    bool contains(const QUuid &taskId);

    // Adds the task, or changes what is stored of it (not its transcription);
    // a new one goes at `position`, or after the last one.
    bool putTask(const TranscriptionTask &task, std::optional<qint64> position = std::nullopt);
    // The task, finished, with its transcription, in one transaction.
    bool putFinished(const TranscriptionTask &task, const Transcription &transcription);
    // The same for a transcription that follows `previous` (an edit of it):
    // when `previous` is what this connection last wrote or read of the task
    // and no other program wrote since, only the segments that changed are.
    bool putFinished(const TranscriptionTask &task, const std::shared_ptr<const Transcription> &transcription,
                     const std::shared_ptr<const Transcription> &previous);
    // The transcription just read is what the file holds (the base of the next edit).
    void noteRead(const QUuid &taskId, const std::shared_ptr<const Transcription> &transcription);
    bool removeTasks(const QList<QUuid> &ids);
    // The tasks leave the list and stay in the library, with their transcriptions.
    bool clearFromList(const QList<QUuid> &ids);
    // Removes the tasks cleared from the list, with their transcriptions.
    bool removeCleared();
    // Where each stored task stands in the list; nullopt for one not stored.
    std::optional<qint64> position(const QUuid &id);

    // Brings the search index up to the tasks edited since it last read
    // them (searching does this first; the library calls it when edits pause).
    void reindexStale();

    // The tasks whose names and texts hold every term typed, in list order.
    // `wanted` caps the snippets made (the rest come with none); `stop` is
    // asked between tasks and ends the search early (returning nothing).
    QList<Hit> search(const QString &typed, qsizetype snippets, const std::function<bool()> &stop = {});

    // The file and its journal, in bytes.
    qint64 sizeOnDisk() const;
    // Changes each time another connection commits a change.
    std::optional<qint64> dataVersion();
    // Compacts the file after large deletions.
    void vacuum();
    // The result of SQLite's own check ("ok" when the file is sound).
    QString integrityCheck();

private:
    enum class Connection {
        readWrite,
        readOnly,
        immutable
    };

    bool open();
    bool openForReading();
    bool openConnection(Connection kind);
    bool keepProblem(Problem problem, const QString &text);
    bool isWritableOnDisk();
    bool endTransaction(bool ok);
    void clearProblem();
    bool prepareFile();
    bool migrate();
    bool fail(Problem problem, const QString &text);
    bool failed(const class QSqlQuery &query);
    bool failed(const class QSqlError &error);
    bool exec(const QString &statement);
    void setAside(const QString &why);
    enum class SegmentTable {
        current,
        original
    };
    // What this connection last wrote or read of one task's transcription,
    // and the file's data version then.
    struct Committed {
        qint64 key = -1;
        std::weak_ptr<const Transcription> transcription;
        // Each segment's text as the search index has it, by segment id, when known.
        QHash<std::int64_t, QString> indexForms;
        qint64 dataVersion = -1;
    };

    bool writeSegments(qint64 key, const Transcription &transcription,
                       const QHash<std::int64_t, qint64> &originalPositions);
    bool updateSegments(qint64 key, const Transcription &previous, const Transcription &transcription);
    bool writeIndex(qint64 key, const Transcription &transcription);
    bool keepOriginal(qint64 key, bool edited, bool whole);
    std::optional<QHash<std::int64_t, qint64>> originalPositions(qint64 key);
    std::optional<Transcription> readTranscription(const QUuid &taskId, SegmentTable table);
    std::optional<Transcription> readInSnapshot(const QUuid &taskId, SegmentTable table);
    std::optional<qint64> keyOf(const QUuid &id);
    bool isDamageSuspected(QString *why) const;

    QString m_path;
    Access m_access;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_open = false;
    bool m_readOnly = false;
    Problem m_problem = Problem::none;
    QString m_problemText;
    // What keeps the file from being written, for as long as it is open.
    Problem m_lasting = Problem::none;
    QString m_lastingText;
    QString m_keptAside;
    Committed m_committed;
    QHash<std::int64_t, QString> m_pendingForms;
};
