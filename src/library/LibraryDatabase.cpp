#include "LibraryDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <limits>

#include "SearchText.h"
#include "TokenBlob.h"
#include "model/Log.h"
#include "model/NativePath.h"
#include "model/TranscriptionEdits.h"

using State = TranscriptionTask::State;
using FileType = TranscriptionTask::FileType;

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LibraryDatabase", text);
}

// Version 1: the tasks, their transcriptions and the segments with their tokens.
const char *const schemaVersion1[] = {
    R"(CREATE TABLE tasks (
        key INTEGER PRIMARY KEY,
        id TEXT NOT NULL UNIQUE,
        position INTEGER NOT NULL,
        source_path BLOB NOT NULL,
        file_name TEXT NOT NULL,
        file_kind TEXT NOT NULL,
        file_extension TEXT NOT NULL,
        file_size INTEGER NOT NULL,
        duration REAL NOT NULL,
        language TEXT,
        state TEXT NOT NULL,
        error_message TEXT,
        added_at INTEGER NOT NULL,
        finished_at INTEGER,
        model TEXT))",
    "CREATE INDEX tasks_by_position ON tasks(position)",
    R"(CREATE TABLE transcriptions (
        task INTEGER PRIMARY KEY REFERENCES tasks(key) ON DELETE CASCADE,
        id TEXT NOT NULL,
        file_name TEXT NOT NULL,
        language TEXT NOT NULL,
        detected_language TEXT,
        read_seconds REAL,
        total_seconds REAL))",
    R"(CREATE TABLE segments (
        task INTEGER NOT NULL REFERENCES transcriptions(task) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        id INTEGER NOT NULL,
        segment_index INTEGER NOT NULL,
        start_time INTEGER NOT NULL,
        end_time INTEGER NOT NULL,
        text TEXT NOT NULL,
        speaker TEXT,
        tokens BLOB NOT NULL,
        PRIMARY KEY (task, position),
        UNIQUE (task, id)))",
};

// Version 2: the full-text index over names and texts, one row per task
// (its rowid is the task's key), in SearchText's tokens.
const char *const schemaVersion2[] = {
    "CREATE VIRTUAL TABLE task_search USING fts5(name, body, tokenize = 'ascii', prefix = '1 2 3')",
    R"(CREATE TRIGGER task_search_gone AFTER DELETE ON tasks BEGIN
        DELETE FROM task_search WHERE rowid = old.key;
    END)",
};

// Version 3: corrections. A transcription says whether a person edited it.
// Each segment the engine made keeps its place in the engine's result
// (`original_position`; none for a segment an edit added), and the first
// edit of a segment copies the engine's version into `original_segments`
// (at that place), so that the engine's result is the untouched segments
// and those copies: an edit costs what it changes.
const char *const schemaVersion3[] = {
    "ALTER TABLE transcriptions ADD COLUMN edited INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE segments ADD COLUMN original_position INTEGER",
    "UPDATE segments SET original_position = position",
    R"(CREATE TABLE original_segments (
        task INTEGER NOT NULL REFERENCES tasks(key) ON DELETE CASCADE,
        position INTEGER NOT NULL,
        id INTEGER NOT NULL,
        segment_index INTEGER NOT NULL,
        start_time INTEGER NOT NULL,
        end_time INTEGER NOT NULL,
        text TEXT NOT NULL,
        speaker TEXT,
        tokens BLOB NOT NULL,
        PRIMARY KEY (task, position)))",
    // Tasks whose text changed since the search index last read it: an edit
    // is stored at once, and the index follows when the edits pause.
    "CREATE TABLE stale_index (task INTEGER PRIMARY KEY REFERENCES tasks(key) ON DELETE CASCADE)",
};

// Version 4: what a transcription is, "translate" for a translation into
// English; null, as in every earlier file, for the language spoken. A task
// keeps what its runs ask besides the language the same way: null for the
// defaults (transcribe, no speakers, no vocabulary).
const char *const schemaVersion4[] = {
    "ALTER TABLE transcriptions ADD COLUMN speech_task TEXT",
    "ALTER TABLE tasks ADD COLUMN speech_task TEXT",
    "ALTER TABLE tasks ADD COLUMN speakers TEXT",
    "ALTER TABLE tasks ADD COLUMN vocabulary TEXT",
};

// Version 5: the device that made a transcription and the GPU that failed on
// the way; null, as in every earlier file, where it is not known.
const char *const schemaVersion5[] = {
    "ALTER TABLE transcriptions ADD COLUMN processor TEXT",
    "ALTER TABLE transcriptions ADD COLUMN failed_processor TEXT",
};

// Version 6: a finished task cleared from the list stays in the library.
const char *const schemaVersion6[] = {
    "ALTER TABLE tasks ADD COLUMN cleared INTEGER NOT NULL DEFAULT 0",
};

const char *stateText(const TranscriptionTask &task)
{
    switch (task.state.kind()) {
    case State::Kind::notStarted: return task.interrupted ? "interrupted" : "notStarted";
    case State::Kind::queued: return "queued";
    case State::Kind::loading:
    case State::Kind::progress: return "running";
    case State::Kind::done: return "done";
    case State::Kind::error: return "error";
    case State::Kind::canceled: return "canceled";
    }
    return "notStarted";
}

// A task that was waiting or running when its program ended comes back not
// started, and says so.
void readState(const QString &text, const QString &message, bool hasTranscription, TranscriptionTask *task)
{
    task->interrupted =
        text == QLatin1String("interrupted") || text == QLatin1String("queued") || text == QLatin1String("running");
    if (text == QLatin1String("done") && hasTranscription)
        task->state = State::done();
    else if (text == QLatin1String("done"))
        task->state = State::error(tr("The stored transcription is missing."));
    else if (text == QLatin1String("error"))
        task->state = State::error(message);
    else if (text == QLatin1String("canceled"))
        task->state = State::canceled();
    else
        task->state = State::notStarted();
}

const char *kindText(FileType::Kind kind)
{
    switch (kind) {
    case FileType::Kind::movie: return "movie";
    case FileType::Kind::audio: return "audio";
    case FileType::Kind::unsupported: return "unsupported";
    }
    return "unsupported";
}

FileType fileType(const QString &kind, const QString &extension)
{
    if (kind == QLatin1String("movie"))
        return FileType::movie(extension);
    if (kind == QLatin1String("audio"))
        return FileType::audio(extension);
    return FileType::unsupported(extension);
}

QVariant timeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

QDateTime timeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// A column that takes no NULL gets the empty text for a null string.
QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

QVariant languageValue(const std::optional<SourceAudio> &language)
{
    return language ? QVariant(QString::fromUtf8(language->toJson())) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<SourceAudio> languageOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : SourceAudio::fromJson(value.toString().toUtf8());
}

// SQLite's result code, without its extended part.
int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

std::atomic<int> connectionCount{0};

} // namespace

LibraryDatabase::LibraryDatabase(const QString &path, Access access)
    : m_path(path),
      m_access(access),
      m_connection(QStringLiteral("parlune-library-%1").arg(++connectionCount))
{
    // Another program opening (or making) the file at the same moment holds
    // it for an instant in ways SQLite's busy wait does not cover (the change
    // to the write-ahead journal): opening is tried again for a while.
    QDeadlineTimer patience(busyTimeoutMs);
    for (int attempt = 1; !open() && m_problem == Problem::busy && !patience.hasExpired(); ++attempt)
        QThread::msleep(std::min(20 * attempt, 200));
}

LibraryDatabase::~LibraryDatabase()
{
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString LibraryDatabase::defaultPath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Parlune/library.sqlite"));
}

bool LibraryDatabase::fail(Problem problem, const QString &text)
{
    m_problem = problem;
    m_problemText = text;
    return false;
}

bool LibraryDatabase::failed(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return fail(Problem::busy, tr("another program is using it"));
    case 8: // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN
        return fail(Problem::cannotWrite, error.databaseText());
    case 13: // SQLITE_FULL
        return fail(Problem::full, tr("the disk is full"));
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return fail(Problem::damaged, error.databaseText());
    default: return fail(Problem::other, error.text());
    }
}

bool LibraryDatabase::failed(const QSqlQuery &query)
{
    return failed(query.lastError());
}

bool LibraryDatabase::exec(const QString &statement)
{
    QSqlQuery query(m_db);
    return query.exec(statement) || failed(query);
}

// Ends the transaction that began with BEGIN: committed when every step
// went well, else rolled back. A commit that fails (the disk full at the last
// moment) leaves the transaction open; it is rolled back too, so that the next
// one can begin. The problem reported is the one that ended it.
bool LibraryDatabase::endTransaction(bool ok)
{
    if (ok && exec(QStringLiteral("COMMIT")))
        return true;
    const Problem problem = m_problem;
    const QString text = m_problemText;
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return fail(problem, text);
}

// Each operation says what went wrong with it alone; what keeps the file
// from being written stays said.
void LibraryDatabase::clearProblem()
{
    // A file that could not be opened keeps saying why.
    if (!m_open)
        return;
    m_problem = m_lasting;
    m_problemText = m_lastingText;
}

bool LibraryDatabase::open()
{
    if (m_access == Access::readOnly)
        return openForReading();
    if (!prepareFile())
        return false;
    QString why;
    if (isDamageSuspected(&why))
        setAside(why);
    if (!openConnection(Connection::readWrite)) {
        if (m_problem == Problem::damaged) {
            setAside(m_problemText);
            if (!openConnection(Connection::readWrite))
                return false;
        } else if (m_problem == Problem::cannotWrite && QFileInfo(m_path).isFile()) {
            // What is there can still be read: the list shows, nothing new is kept.
            const QString text = QFileInfo(m_path).isWritable() ? m_problemText : tr("the file is read-only");
            if (!openForReading())
                return fail(Problem::cannotWrite, text);
            return keepProblem(Problem::cannotWrite, text);
        } else {
            return false;
        }
    }
    // SQLite opens a file it may not write for reading without a word.
    if (!isWritableOnDisk())
        return keepProblem(Problem::cannotWrite, tr("the file is read-only"));
    if (!migrate())
        return false;
    m_open = true;
    // A program that ended between an edit and its indexing left it to this one.
    reindexStale();
    if (!m_keptAside.isEmpty())
        fail(Problem::damaged, QString());
    else
        m_problem = Problem::none;
    return true;
}

// Read only, never changed: a read-only folder, or a program that only lists.
bool LibraryDatabase::openForReading()
{
    if (!QFileInfo(m_path).isFile())
        return fail(Problem::other, tr("there is no library yet"));
    if (!openConnection(Connection::readOnly) && !openConnection(Connection::immutable))
        return false;
    m_readOnly = true;
    m_open = true;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(query);
    const int version = query.value(0).toInt();
    query.finish();
    if (version > currentVersion)
        return keepProblem(Problem::newerVersion, tr("it was written by a newer version of Parlune"));
    if (version < currentVersion)
        return keepProblem(Problem::cannotWrite, tr("it needs to be updated and cannot be written"));
    m_problem = Problem::none;
    return true;
}

// Open, but only for reading, for the reason given (kept for every write asked).
bool LibraryDatabase::keepProblem(Problem problem, const QString &text)
{
    m_readOnly = true;
    m_open = true;
    m_lasting = problem;
    m_lastingText = text;
    fail(problem, text);
    return true;
}

bool LibraryDatabase::isWritableOnDisk()
{
    if (m_path.isEmpty())
        return true;
    const QFileInfo file(m_path);
    if (file.isWritable() && QFileInfo(file.absolutePath()).isWritable())
        return true;
    // As the system sees it: a write lock taken and given back.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return m_problem != Problem::cannotWrite;
    exec(QStringLiteral("ROLLBACK"));
    return true;
}

// The folder is made for the user alone, and so is a new file: transcriptions are private.
bool LibraryDatabase::prepareFile()
{
    if (m_path.isEmpty())
        return true;
    const QFileInfo file(m_path);
    if (file.exists() && !file.isFile())
        return fail(Problem::notAFile, tr("“%1” is not a file").arg(m_path));
    if (!QDir().mkpath(file.absolutePath()))
        return fail(Problem::cannotWrite, tr("the folder “%1” cannot be made").arg(file.absolutePath()));
    if (!file.exists()) {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    return true;
}

// What SQLite itself would only find page by page: a file that is not a
// database at all, or one cut short. A write-ahead journal may hold pages
// the file has yet to get, so the length is judged only without one.
bool LibraryDatabase::isDamageSuspected(QString *why) const
{
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (file.size() == 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        *why = tr("it is not a database");
        return true;
    }
    const auto word = [&](int at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(header[at + i]);
        return value;
    };
    const quint32 pageSize = word(16, 2) == 1 ? 65536 : word(16, 2);
    const bool countIsValid = word(24, 4) == word(92, 4);
    const auto hasJournal = [this](const char *suffix) {
        const QFileInfo journal(m_path + QLatin1String(suffix));
        return journal.exists() && journal.size() > 0;
    };
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        *why = tr("its header is damaged");
        return true;
    }
    if (countIsValid && !hasJournal("-wal") && !hasJournal("-journal") && size < qint64(word(28, 4)) * pageSize) {
        *why = tr("it is cut short");
        return true;
    }
    return false;
}

bool LibraryDatabase::openConnection(Connection kind)
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!m_db.isValid())
        return fail(Problem::other, tr("Qt's SQLite driver is missing (libqt6sql6-sqlite)"));
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (kind == Connection::immutable) {
        // A file in a folder where not even the journal's index can be made:
        // read as it is, which no other program may change meanwhile.
        m_db.setDatabaseName(
            QStringLiteral("file:%1?immutable=1").arg(QString::fromLatin1(QUrl::toPercentEncoding(m_path, "/"))));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    } else {
        m_db.setDatabaseName(m_path.isEmpty() ? QStringLiteral(":memory:") : m_path);
        if (kind == Connection::readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    m_db.setConnectOptions(options);
    if (!m_db.open())
        return failed(m_db.lastError());
    QSqlQuery query(m_db);
    // Reading the version is the first touch of the file: a file that is
    // no database fails here.
    if (!query.exec(QStringLiteral("PRAGMA user_version")))
        return failed(query);
    query.finish();
    if (kind != Connection::readWrite)
        return exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    QSqlQuery journal(m_db);
    if (!journal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !journal.next())
        return failed(journal);
    const QString mode = journal.value(0).toString();
    journal.finish();
    // Without the write-ahead journal a killed process could leave a hot
    // journal the damage check knows nothing of, and readers would block
    // writers: such a file is used for reading only.
    if (!m_path.isEmpty() && mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(Problem::cannotWrite, tr("its journal cannot be kept beside it (%1)").arg(mode));
    return exec(QStringLiteral("PRAGMA synchronous = FULL")) && exec(QStringLiteral("PRAGMA foreign_keys = ON"))
           && exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
}

void LibraryDatabase::setAside(const QString &why)
{
    if (m_path.isEmpty())
        return;
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    qCCritical(lcMain, "The library is damaged (%s); kept aside as %s", qUtf8Printable(Log::privateValue(why)),
               qUtf8Printable(Log::privateValue(aside)));
    // Renamed, never copied over: the damaged file stays as it was.
    if (!QFile::rename(m_path, aside)) {
        fail(Problem::cannotWrite, tr("the damaged library cannot be moved aside"));
        return;
    }
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-journal")})
        QFile::rename(m_path + suffix, aside + suffix);
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_keptAside = aside;
    prepareFile();
}

bool LibraryDatabase::migrate()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(query);
    const int version = query.value(0).toInt();
    query.finish();
    if (version > currentVersion) {
        keepProblem(Problem::newerVersion, tr("it was written by a newer version of Parlune"));
        return false;
    }
    if (version == currentVersion)
        return true;
    if (m_readOnly)
        return fail(Problem::cannotWrite, tr("it needs to be updated and cannot be written"));
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Another program may have brought it up meanwhile, before this one had the lock.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return endTransaction(failed(query));
    const int locked = query.value(0).toInt();
    query.finish();
    if (locked >= currentVersion)
        return endTransaction(true);
    bool ok = true;
    if (locked < 1) {
        for (const char *statement : schemaVersion1)
            ok = ok && exec(QString::fromUtf8(statement));
    }
    if (locked < 2) {
        for (const char *statement : schemaVersion2)
            ok = ok && exec(QString::fromUtf8(statement));
        // The index of what an earlier version stored.
        QSqlQuery tasks(m_db);
        ok = ok && (tasks.exec(QStringLiteral("SELECT key, file_name FROM tasks")) || failed(tasks));
        QSqlQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO task_search (rowid, name, body) VALUES (?, ?, ?)"));
        while (ok && tasks.next()) {
            QSqlQuery texts(m_db);
            texts.prepare(QStringLiteral("SELECT text FROM segments WHERE task = ? ORDER BY position"));
            texts.addBindValue(tasks.value(0));
            ok = texts.exec() || failed(texts);
            QStringList body;
            while (ok && texts.next())
                body.append(SearchText::indexForm(texts.value(0).toString()));
            insert.addBindValue(tasks.value(0));
            insert.addBindValue(SearchText::indexForm(tasks.value(1).toString()));
            insert.addBindValue(body.join(u'\n'));
            ok = ok && (insert.exec() || failed(insert));
        }
    }
    if (locked < 3) {
        for (const char *statement : schemaVersion3)
            ok = ok && exec(QString::fromUtf8(statement));
    }
    if (locked < 4) {
        for (const char *statement : schemaVersion4)
            ok = ok && exec(QString::fromUtf8(statement));
    }
    if (locked < 5) {
        for (const char *statement : schemaVersion5)
            ok = ok && exec(QString::fromUtf8(statement));
    }
    if (locked < 6) {
        for (const char *statement : schemaVersion6)
            ok = ok && exec(QString::fromUtf8(statement));
    }
    ok = ok && exec(QStringLiteral("PRAGMA user_version = %1").arg(currentVersion));
    return endTransaction(ok);
}

QList<TranscriptionTask> LibraryDatabase::tasks(Listing listing)
{
    QList<TranscriptionTask> tasks;
    if (!m_open)
        return tasks;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT t.id, t.source_path, t.file_kind, t.file_extension, t.file_size, t.duration, t.language, "
        "t.state, t.error_message, t.added_at, t.finished_at, t.model, r.task IS NOT NULL, t.speech_task, "
        "t.speakers, t.vocabulary FROM tasks t LEFT JOIN transcriptions r ON r.task = t.key "
        "WHERE ? OR NOT t.cleared ORDER BY t.position, t.key"));
    query.addBindValue(listing == Listing::all);
    if (!query.exec()) {
        failed(query);
        return tasks;
    }
    while (query.next()) {
        TranscriptionTask task;
        task.id = QUuid::fromString(query.value(0).toString());
        task.fileURL = NativePath::toUrl(query.value(1).toByteArray());
        task.fileType = fileType(query.value(2).toString(), query.value(3).toString());
        task.fileSize = query.value(4).toLongLong();
        task.duration = query.value(5).toDouble();
        task.sourceAudio = languageOf(query.value(6));
        readState(query.value(7).toString(), query.value(8).toString(), query.value(12).toBool(), &task);
        task.addedAt = timeOf(query.value(9));
        task.finishedAt = timeOf(query.value(10));
        task.modelName = query.value(11).toString();
        task.options.task = speechTaskFromRawValue(query.value(13).toString()).value_or(SpeechTask::transcribe);
        task.options.speakers = query.value(14).toString() == QLatin1String("channels") ? SpeakerLabeling::byChannel
                                                                                        : SpeakerLabeling::none;
        task.options.vocabulary = query.value(15).toString();
        if (!task.id.isNull())
            tasks.append(std::move(task));
    }
    return tasks;
}

std::optional<qint64> LibraryDatabase::keyOf(const QUuid &id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT key FROM tasks WHERE id = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    if (!query.exec()) {
        failed(query);
        return std::nullopt;
    }
    const std::optional<qint64> key = query.next() ? std::optional(query.value(0).toLongLong()) : std::nullopt;
    query.finish();
    return key;
}

bool LibraryDatabase::contains(const QUuid &taskId)
{
    return m_open && keyOf(taskId).has_value();
}

std::optional<qint64> LibraryDatabase::position(const QUuid &id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT position FROM tasks WHERE id = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

std::optional<Transcription> LibraryDatabase::transcription(const QUuid &taskId)
{
    return readInSnapshot(taskId, SegmentTable::current);
}

// Another program's write may come between the reads: they share one snapshot.
std::optional<Transcription> LibraryDatabase::readInSnapshot(const QUuid &taskId, SegmentTable table)
{
    clearProblem();
    if (!m_open || !exec(QStringLiteral("BEGIN")))
        return std::nullopt;
    std::optional<Transcription> transcription = readTranscription(taskId, table);
    exec(QStringLiteral("COMMIT"));
    return transcription;
}

void LibraryDatabase::noteRead(const QUuid &taskId, const std::shared_ptr<const Transcription> &transcription)
{
    const std::optional<qint64> key = m_open ? keyOf(taskId) : std::nullopt;
    if (key)
        m_committed = Committed{*key, transcription, {}, dataVersion().value_or(-1)};
}

std::optional<Transcription> LibraryDatabase::originalTranscription(const QUuid &taskId)
{
    return readInSnapshot(taskId, SegmentTable::original);
}

std::optional<Transcription> LibraryDatabase::readTranscription(const QUuid &taskId, SegmentTable table)
{
    const std::optional<qint64> key = keyOf(taskId);
    QSqlQuery head(m_db);
    head.prepare(QStringLiteral("SELECT id, file_name, language, detected_language, read_seconds, total_seconds, "
                                "edited, speech_task, processor, failed_processor FROM transcriptions WHERE task = ?"));
    head.addBindValue(key.value_or(-1));
    if (key && !head.exec()) {
        failed(head);
        return std::nullopt;
    }
    if (!key || !head.next()) {
        fail(Problem::other, tr("the transcription is not in the library"));
        return std::nullopt;
    }
    Transcription transcription;
    transcription.id = QUuid::fromString(head.value(0).toString());
    transcription.fileName = head.value(1).toString();
    transcription.sourceAudio = languageOf(head.value(2)).value_or(SourceAudio::autoDetect());
    transcription.detectedLanguage = languageOf(head.value(3));
    if (!head.value(4).isNull())
        transcription.shortfall = AudioShortfall{head.value(4).toDouble(), head.value(5).toDouble()};
    transcription.edited = head.value(6).toBool();
    transcription.task = speechTaskFromRawValue(head.value(7).toString()).value_or(SpeechTask::transcribe);
    if (!head.value(8).isNull())
        transcription.processor = head.value(8).toString();
    if (!head.value(9).isNull())
        transcription.failedProcessor = head.value(9).toString();
    head.finish();
    // An unedited transcription is its own original.
    const bool original = table == SegmentTable::original && transcription.edited;
    if (table == SegmentTable::original)
        transcription.edited = false;

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (original) {
        // The engine's segments an edit left alone, and the copies of those it changed.
        query.prepare(QStringLiteral(
            "SELECT id, original_position, start_time, end_time, text, speaker, tokens FROM segments s "
            "WHERE task = ? AND original_position IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM original_segments o WHERE o.task = ? AND o.id = s.id) "
            "UNION ALL SELECT id, position, start_time, end_time, text, speaker, tokens FROM original_segments "
            "WHERE task = ? ORDER BY 2"));
        query.addBindValue(*key);
        query.addBindValue(*key);
    } else {
        query.prepare(QStringLiteral("SELECT id, segment_index, start_time, end_time, text, speaker, tokens "
                                     "FROM segments WHERE task = ? ORDER BY position"));
    }
    query.addBindValue(*key);
    if (!query.exec()) {
        failed(query);
        return std::nullopt;
    }
    while (query.next()) {
        Segment segment;
        segment.id = query.value(0).toLongLong();
        segment.index = query.value(1).toLongLong();
        segment.startTime = query.value(2).toLongLong();
        segment.endTime = query.value(3).toLongLong();
        segment.text = query.value(4).toString();
        if (!query.value(5).isNull())
            segment.speaker = query.value(5).toString();
        const std::optional<QList<Token>> tokens = TokenBlob::decode(query.value(6).toByteArray());
        if (!tokens) {
            fail(Problem::damaged, tr("a segment's tokens are damaged"));
            return std::nullopt;
        }
        segment.tokens = *tokens;
        transcription.segments.append(std::move(segment));
    }
    return transcription;
}

namespace {

// Inserts or updates the task's row; its key, or nullopt.
std::optional<qint64> upsertTask(QSqlDatabase &db, const TranscriptionTask &task, std::optional<qint64> position,
                                 QSqlError *error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO tasks (id, position, source_path, file_name, file_kind, file_extension, file_size, duration, "
        "language, state, error_message, added_at, finished_at, model, speech_task, speakers, vocabulary) VALUES "
        "(:id, COALESCE(:position, (SELECT IFNULL(MAX(position), 0) + 1 FROM tasks)), :path, :name, :kind, "
        ":extension, :size, :duration, :language, :state, :message, :added, :finished, :model, :task, :speakers, "
        ":vocabulary) "
        "ON CONFLICT (id) DO UPDATE SET source_path = excluded.source_path, file_name = excluded.file_name, "
        "file_kind = excluded.file_kind, file_extension = excluded.file_extension, file_size = excluded.file_size, "
        "duration = excluded.duration, language = excluded.language, state = excluded.state, "
        "error_message = excluded.error_message, finished_at = excluded.finished_at, model = excluded.model, "
        "speech_task = excluded.speech_task, speakers = excluded.speakers, vocabulary = excluded.vocabulary"));
    query.bindValue(QStringLiteral(":id"), task.id.toString(QUuid::WithoutBraces));
    query.bindValue(QStringLiteral(":position"),
                    position ? QVariant(*position) : QVariant(QMetaType(QMetaType::LongLong)));
    query.bindValue(QStringLiteral(":path"), NativePath::fromUrl(task.fileURL));
    query.bindValue(QStringLiteral(":name"), notNull(task.fileName()));
    query.bindValue(QStringLiteral(":kind"), QString::fromLatin1(kindText(task.fileType.kind)));
    query.bindValue(QStringLiteral(":extension"), notNull(task.fileType.extension));
    query.bindValue(QStringLiteral(":size"), qint64(task.fileSize));
    query.bindValue(QStringLiteral(":duration"), task.duration);
    query.bindValue(QStringLiteral(":language"), languageValue(task.sourceAudio));
    query.bindValue(QStringLiteral(":state"), QString::fromLatin1(stateText(task)));
    query.bindValue(QStringLiteral(":message"), task.state.is(State::Kind::error)
                                                    ? QVariant(task.state.message())
                                                    : QVariant(QMetaType(QMetaType::QString)));
    query.bindValue(QStringLiteral(":added"),
                    timeValue(task.addedAt.isValid() ? task.addedAt : QDateTime::currentDateTimeUtc()));
    query.bindValue(QStringLiteral(":finished"), timeValue(task.finishedAt));
    query.bindValue(QStringLiteral(":model"), textOrNull(task.modelName));
    const RunOptions &options = task.options;
    query.bindValue(QStringLiteral(":task"), options.task == SpeechTask::transcribe
                                                 ? QVariant(QMetaType(QMetaType::QString))
                                                 : QVariant(rawValue(options.task)));
    query.bindValue(QStringLiteral(":speakers"), options.speakers == SpeakerLabeling::byChannel
                                                     ? QVariant(QStringLiteral("channels"))
                                                     : QVariant(QMetaType(QMetaType::QString)));
    query.bindValue(QStringLiteral(":vocabulary"), textOrNull(options.vocabulary));
    if (!query.exec()) {
        *error = query.lastError();
        return std::nullopt;
    }
    QSqlQuery key(db);
    key.prepare(QStringLiteral("SELECT key FROM tasks WHERE id = ?"));
    key.addBindValue(task.id.toString(QUuid::WithoutBraces));
    if (!key.exec() || !key.next()) {
        *error = key.lastError();
        return std::nullopt;
    }
    // The name in the index, for tasks that have no transcription yet too.
    const qint64 found = key.value(0).toLongLong();
    key.finish();
    const QString name = SearchText::indexForm(task.fileName());
    QSqlQuery indexed(db);
    indexed.prepare(QStringLiteral("SELECT name FROM task_search WHERE rowid = ?"));
    indexed.addBindValue(found);
    if (!indexed.exec()) {
        *error = indexed.lastError();
        return std::nullopt;
    }
    const bool isIndexed = indexed.next();
    const QString indexedName = isIndexed ? indexed.value(0).toString() : QString();
    indexed.finish();
    QSqlQuery index(db);
    if (!isIndexed) {
        index.prepare(QStringLiteral("INSERT INTO task_search (rowid, name, body) VALUES (?, ?, '')"));
        index.addBindValue(found);
        index.addBindValue(name);
    } else if (indexedName != name) {
        index.prepare(QStringLiteral("UPDATE task_search SET name = ? WHERE rowid = ?"));
        index.addBindValue(name);
        index.addBindValue(found);
    } else {
        return found;
    }
    if (!index.exec()) {
        *error = index.lastError();
        return std::nullopt;
    }
    return found;
}

} // namespace

bool LibraryDatabase::putTask(const TranscriptionTask &task, std::optional<qint64> position)
{
    clearProblem();
    if (!isWritable())
        return m_open ? fail(m_lasting, m_lastingText) : false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlError error;
    return endTransaction(upsertTask(m_db, task, position, &error).has_value() || failed(error));
}

namespace {

// Binds a segment's columns after the task's key and its place, and its
// place in the engine's result (none for a segment an edit added).
void bindSegment(QSqlQuery &query, qint64 key, qsizetype position, const Segment &segment,
                 std::optional<qint64> originalPosition)
{
    query.addBindValue(key);
    query.addBindValue(qint64(position));
    query.addBindValue(qint64(segment.id));
    query.addBindValue(qint64(segment.index));
    query.addBindValue(qint64(segment.startTime));
    query.addBindValue(qint64(segment.endTime));
    query.addBindValue(notNull(segment.text));
    query.addBindValue(segment.speaker ? QVariant(*segment.speaker) : QVariant(QMetaType(QMetaType::QString)));
    query.addBindValue(TokenBlob::encode(segment.tokens));
    query.addBindValue(originalPosition ? QVariant(*originalPosition) : QVariant(QMetaType(QMetaType::LongLong)));
}

const QString insertSegment =
    QStringLiteral("INSERT INTO segments (task, position, id, segment_index, start_time, end_time, text, speaker, "
                   "tokens, original_position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// The engine's version of the task's segments in the place range [from, to)
// that have one and no copy yet goes to original_segments.
const QString keepOriginals = QStringLiteral(
    "INSERT OR IGNORE INTO original_segments SELECT task, original_position, id, original_position, start_time, "
    "end_time, text, speaker, tokens FROM segments WHERE task = ? AND position >= ? AND position < ? "
    "AND original_position IS NOT NULL");

} // namespace

bool LibraryDatabase::writeSegments(qint64 key, const Transcription &transcription,
                                    const QHash<std::int64_t, qint64> &originalPositions)
{
    QSqlQuery head(m_db);
    head.prepare(QStringLiteral("INSERT INTO transcriptions (task, id, file_name, language, detected_language, "
                                "read_seconds, total_seconds, edited, speech_task, processor, failed_processor) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    head.addBindValue(key);
    head.addBindValue(transcription.id.toString(QUuid::WithoutBraces));
    head.addBindValue(notNull(transcription.fileName));
    head.addBindValue(QString::fromUtf8(transcription.sourceAudio.toJson()));
    head.addBindValue(languageValue(transcription.detectedLanguage));
    head.addBindValue(transcription.shortfall ? QVariant(transcription.shortfall->readSeconds)
                                              : QVariant(QMetaType(QMetaType::Double)));
    head.addBindValue(transcription.shortfall ? QVariant(transcription.shortfall->totalSeconds)
                                              : QVariant(QMetaType(QMetaType::Double)));
    head.addBindValue(int(transcription.edited));
    head.addBindValue(transcription.task == SpeechTask::transcribe ? QVariant(QMetaType(QMetaType::QString))
                                                                   : QVariant(rawValue(transcription.task)));
    const auto text = [](const std::optional<QString> &value) {
        return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
    };
    head.addBindValue(text(transcription.processor));
    head.addBindValue(text(transcription.failedProcessor));
    if (!head.exec())
        return failed(head);
    QSqlQuery segments(m_db);
    segments.prepare(insertSegment);
    for (qsizetype i = 0; i < transcription.segments.size(); ++i) {
        const Segment &segment = transcription.segments[i];
        // The engine's own result is its original; an edited one keeps the
        // places its segments had there.
        const std::optional<qint64> original = !transcription.edited ? std::optional<qint64>(i)
                                               : originalPositions.contains(segment.id)
                                                   ? std::optional(originalPositions.value(segment.id))
                                                   : std::nullopt;
        bindSegment(segments, key, i, segment, original);
        if (!segments.exec())
            return failed(segments);
    }
    QSqlQuery fresh(m_db);
    fresh.prepare(QStringLiteral("DELETE FROM stale_index WHERE task = ?"));
    fresh.addBindValue(key);
    return (fresh.exec() || failed(fresh)) && writeIndex(key, transcription);
}

// Only the segments an edit changed, after the ones this connection wrote
// last: rows changed in place where the edit kept their number (a replace
// all), else the stretch removed and added with the places after it shifted.
// The index reads the text when the edits pause (reindexStale).
bool LibraryDatabase::updateSegments(qint64 key, const Transcription &previous, const Transcription &transcription)
{
    const TranscriptionEdits::SegmentChange change =
        TranscriptionEdits::SegmentChange::between(previous.segments, transcription.segments);
    const qint64 first = change.first;
    const qint64 removed = change.removed.size();
    const qint64 shift = change.inserted.size() - removed;
    QSqlQuery query(m_db);
    QSqlQuery keep(m_db);
    keep.prepare(keepOriginals);
    const auto keepRange = [&](qint64 from, qint64 to) {
        keep.addBindValue(key);
        keep.addBindValue(from);
        keep.addBindValue(to);
        return !transcription.edited || keep.exec() || failed(keep);
    };
    if (shift == 0) {
        // A row that becomes another segment is none of the engine's any more.
        query.prepare(QStringLiteral(
            "UPDATE segments SET original_position = CASE WHEN id = ? THEN original_position END, id = ?, "
            "segment_index = ?, start_time = ?, end_time = ?, text = ?, speaker = ?, tokens = ? "
            "WHERE task = ? AND position = ?"));
        for (qsizetype i = 0; i < change.inserted.size(); ++i) {
            const Segment &segment = change.inserted[i];
            if (segment == change.removed[i])
                continue;
            if (!keepRange(first + i, first + i + 1))
                return false;
            query.addBindValue(qint64(segment.id));
            query.addBindValue(qint64(segment.id));
            query.addBindValue(qint64(segment.index));
            query.addBindValue(qint64(segment.startTime));
            query.addBindValue(qint64(segment.endTime));
            query.addBindValue(notNull(segment.text));
            query.addBindValue(segment.speaker ? QVariant(*segment.speaker) : QVariant(QMetaType(QMetaType::QString)));
            query.addBindValue(TokenBlob::encode(segment.tokens));
            query.addBindValue(key);
            query.addBindValue(first + i);
            if (!query.exec())
                return failed(query);
        }
    } else {
        if (!keepRange(first, first + removed))
            return false;
        // The places in the engine's result of the segments that come back.
        QHash<std::int64_t, qint64> originalPositions;
        query.prepare(QStringLiteral("SELECT id, original_position FROM segments WHERE task = ? AND position >= ? "
                                     "AND position < ? AND original_position IS NOT NULL"));
        query.addBindValue(key);
        query.addBindValue(first);
        query.addBindValue(first + removed);
        if (!query.exec())
            return failed(query);
        while (query.next())
            originalPositions.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
        query.finish();
        query.prepare(QStringLiteral("DELETE FROM segments WHERE task = ? AND position >= ? AND position < ?"));
        query.addBindValue(key);
        query.addBindValue(first);
        query.addBindValue(first + removed);
        if (!query.exec())
            return failed(query);
        // Through negative places, as each row's new place may still be taken.
        query.prepare(
            QStringLiteral("UPDATE segments SET position = -(position + ?) - 1 WHERE task = ? AND position >= ?"));
        query.addBindValue(shift);
        query.addBindValue(key);
        query.addBindValue(first + removed);
        if (!query.exec())
            return failed(query);
        query.prepare(QStringLiteral("UPDATE segments SET position = -position - 1, segment_index = -position - 1 "
                                     "WHERE task = ? AND position < 0"));
        query.addBindValue(key);
        if (!query.exec())
            return failed(query);
        query.prepare(insertSegment);
        for (qsizetype i = 0; i < change.inserted.size(); ++i) {
            const Segment &segment = change.inserted[i];
            bindSegment(query, key, first + i, segment,
                        originalPositions.contains(segment.id) ? std::optional(originalPositions.value(segment.id))
                                                               : std::nullopt);
            if (!query.exec())
                return failed(query);
        }
    }
    // Given back to the engine's result (Revert): it is its own original again.
    if (!transcription.edited) {
        query.prepare(QStringLiteral("UPDATE segments SET original_position = position WHERE task = ?"));
        query.addBindValue(key);
        if (!query.exec())
            return failed(query);
    }
    query.prepare(QStringLiteral("UPDATE transcriptions SET edited = ? WHERE task = ?"));
    query.addBindValue(int(transcription.edited));
    query.addBindValue(key);
    if (!query.exec())
        return failed(query);
    // The forms of the segments kept, for when the index reads the text again.
    m_pendingForms = m_committed.key == key ? std::move(m_committed.indexForms) : QHash<std::int64_t, QString>();
    for (const Segment &segment : change.removed)
        m_pendingForms.remove(segment.id);
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO stale_index (task) VALUES (?)"));
    query.addBindValue(key);
    return query.exec() || failed(query);
}

// Brings the index up to the text of every task edited since it last read
// it, in one transaction; the forms of segments this connection knows are
// not made again. Nothing happens when nothing is stale.
void LibraryDatabase::reindexStale()
{
    if (!isWritable())
        return;
    QSqlQuery stale(m_db);
    if (!stale.exec(QStringLiteral("SELECT task FROM stale_index")) || !stale.next())
        return;
    QList<qint64> keys{stale.value(0).toLongLong()};
    while (stale.next())
        keys.append(stale.value(0).toLongLong());
    stale.finish();
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return;
    bool ok = true;
    for (const qint64 key : std::as_const(keys)) {
        QSqlQuery texts(m_db);
        texts.setForwardOnly(true);
        texts.prepare(QStringLiteral("SELECT id, text FROM segments WHERE task = ? ORDER BY position"));
        texts.addBindValue(key);
        ok = ok && (texts.exec() || failed(texts));
        QHash<std::int64_t, QString> known =
            m_committed.key == key ? m_committed.indexForms : QHash<std::int64_t, QString>();
        QHash<std::int64_t, QString> forms;
        QStringList parts;
        while (ok && texts.next()) {
            const std::int64_t id = texts.value(0).toLongLong();
            const QString form =
                known.contains(id) ? known.value(id) : SearchText::indexForm(texts.value(1).toString());
            forms.insert(id, form);
            parts.append(form);
        }
        QSqlQuery index(m_db);
        index.prepare(QStringLiteral("UPDATE task_search SET body = ? WHERE rowid = ?"));
        index.addBindValue(parts.join(u'\n'));
        index.addBindValue(key);
        ok = ok && (index.exec() || failed(index));
        QSqlQuery done(m_db);
        done.prepare(QStringLiteral("DELETE FROM stale_index WHERE task = ?"));
        done.addBindValue(key);
        ok = ok && (done.exec() || failed(done));
        if (ok && m_committed.key == key)
            m_committed.indexForms = std::move(forms);
    }
    const bool committed = endTransaction(ok);
    // Our own commit leaves the data version as it was: what this connection
    // wrote last is still what the file holds.
    if (!committed)
        m_committed = {};
}

// The task's whole text in the index.
bool LibraryDatabase::writeIndex(qint64 key, const Transcription &transcription)
{
    QHash<std::int64_t, QString> forms;
    QStringList parts;
    parts.reserve(transcription.segments.size());
    for (const Segment &segment : transcription.segments) {
        const QString form = SearchText::indexForm(segment.text);
        forms.insert(segment.id, form);
        parts.append(form);
    }
    m_pendingForms = std::move(forms);
    QSqlQuery index(m_db);
    index.prepare(QStringLiteral("UPDATE task_search SET body = ? WHERE rowid = ?"));
    index.addBindValue(parts.join(u'\n'));
    index.addBindValue(key);
    return index.exec() || failed(index);
}

// A transcription that is no longer edited (given back, or made again)
// needs no originals; one written whole while edited keeps every original
// row that has no copy yet, as the rewrite may change any of them.
bool LibraryDatabase::keepOriginal(qint64 key, bool edited, bool whole)
{
    QSqlQuery query(m_db);
    if (!edited) {
        query.prepare(QStringLiteral("DELETE FROM original_segments WHERE task = ?"));
        query.addBindValue(key);
        return query.exec() || failed(query);
    }
    if (!whole)
        return true;
    query.prepare(keepOriginals);
    query.addBindValue(key);
    query.addBindValue(std::numeric_limits<qint64>::min());
    query.addBindValue(std::numeric_limits<qint64>::max());
    return query.exec() || failed(query);
}

// The places in the engine's result of the task's segments now in the file.
std::optional<QHash<std::int64_t, qint64>> LibraryDatabase::originalPositions(qint64 key)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id, original_position FROM segments WHERE task = ? "
                                 "AND original_position IS NOT NULL"));
    query.addBindValue(key);
    if (!query.exec()) {
        failed(query);
        return std::nullopt;
    }
    QHash<std::int64_t, qint64> places;
    while (query.next())
        places.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return places;
}

bool LibraryDatabase::putFinished(const TranscriptionTask &task, const Transcription &transcription)
{
    return putFinished(task, std::make_shared<const Transcription>(transcription), nullptr);
}

bool LibraryDatabase::putFinished(const TranscriptionTask &task,
                                  const std::shared_ptr<const Transcription> &transcription,
                                  const std::shared_ptr<const Transcription> &previous)
{
    clearProblem();
    if (!isWritable())
        return m_open ? fail(m_lasting, m_lastingText) : false;
    Transcription stored = *transcription;
    stored.settleSegmentIds();
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_committed = {};
        return false;
    }
    QSqlError error;
    const std::optional<qint64> key = upsertTask(m_db, task, std::nullopt, &error);
    bool ok = key.has_value() || failed(error);
    // The file holds `previous` as this connection wrote or read it, unless
    // another program wrote since: then only the difference is written.
    const bool known = ok && previous && m_committed.transcription.lock() == previous && m_committed.key == *key
                       && previous->id == stored.id && dataVersion() == m_committed.dataVersion;
    ok = ok && keepOriginal(*key, stored.edited, !known);
    if (ok && known) {
        ok = updateSegments(*key, *previous, stored);
    } else if (ok) {
        const std::optional<QHash<std::int64_t, qint64>> places =
            stored.edited ? originalPositions(*key) : QHash<std::int64_t, qint64>();
        QSqlQuery clear(m_db);
        clear.prepare(QStringLiteral("DELETE FROM transcriptions WHERE task = ?"));
        clear.addBindValue(*key);
        ok = places && (clear.exec() || failed(clear)) && writeSegments(*key, stored, *places);
    }
    ok = endTransaction(ok);
    m_committed = {};
    if (ok)
        m_committed = Committed{*key, transcription, std::move(m_pendingForms), dataVersion().value_or(-1)};
    m_pendingForms.clear();
    return ok;
}

bool LibraryDatabase::removeTasks(const QList<QUuid> &ids)
{
    clearProblem();
    if (!isWritable())
        return m_open ? fail(m_lasting, m_lastingText) : false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlQuery remove(m_db);
    remove.prepare(QStringLiteral("DELETE FROM tasks WHERE id = ?"));
    for (const QUuid &id : ids) {
        remove.addBindValue(id.toString(QUuid::WithoutBraces));
        if (!remove.exec())
            return endTransaction(failed(remove));
    }
    return endTransaction(true);
}

bool LibraryDatabase::clearFromList(const QList<QUuid> &ids)
{
    clearProblem();
    if (!isWritable())
        return m_open ? fail(m_lasting, m_lastingText) : false;
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    QSqlQuery clear(m_db);
    clear.prepare(QStringLiteral("UPDATE tasks SET cleared = 1 WHERE id = ?"));
    for (const QUuid &id : ids) {
        clear.addBindValue(id.toString(QUuid::WithoutBraces));
        if (!clear.exec())
            return endTransaction(failed(clear));
    }
    return endTransaction(true);
}

bool LibraryDatabase::removeCleared()
{
    clearProblem();
    if (!isWritable())
        return m_open ? fail(m_lasting, m_lastingText) : false;
    return exec(QStringLiteral("DELETE FROM tasks WHERE cleared"));
}

QList<LibraryDatabase::Hit> LibraryDatabase::search(const QString &typed, qsizetype snippets,
                                                    const std::function<bool()> &stop)
{
    const SearchText::Query query = SearchText::parse(typed);
    QList<Hit> hits;
    if (!m_open || query.isEmpty())
        return hits;
    // What was edited a moment ago is found as it reads now.
    reindexStale();
    QSqlQuery found(m_db);
    found.setForwardOnly(true);
    found.prepare(QStringLiteral("SELECT t.key, t.id FROM task_search s JOIN tasks t ON t.key = s.rowid "
                                 "WHERE task_search MATCH ? ORDER BY t.position, t.key"));
    found.addBindValue(query.ftsExpression());
    if (!found.exec()) {
        failed(found);
        return hits;
    }
    QList<qint64> keys;
    while (found.next()) {
        keys.append(found.value(0).toLongLong());
        hits.append(Hit{QUuid::fromString(found.value(1).toString()), -1, QString()});
    }
    QSqlQuery texts(m_db);
    texts.setForwardOnly(true);
    texts.prepare(QStringLiteral("SELECT id, text FROM segments WHERE task = ? ORDER BY position"));
    for (qsizetype i = 0; i < hits.size() && i < snippets; ++i) {
        if (stop && stop())
            return {};
        texts.addBindValue(keys[i]);
        if (!texts.exec())
            continue;
        while (texts.next()) {
            const QString text = texts.value(1).toString();
            if (SearchText::containsAnyTerm(text, query)) {
                hits[i].segmentId = texts.value(0).toLongLong();
                hits[i].snippet = SearchText::snippet(text, query);
                break;
            }
        }
        texts.finish();
    }
    return hits;
}

qint64 LibraryDatabase::sizeOnDisk() const
{
    if (m_path.isEmpty())
        return 0;
    return QFileInfo(m_path).size() + QFileInfo(m_path + QStringLiteral("-wal")).size();
}

std::optional<qint64> LibraryDatabase::dataVersion()
{
    QSqlQuery query(m_db);
    if (!m_open || !query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

void LibraryDatabase::vacuum()
{
    if (isWritable())
        exec(QStringLiteral("VACUUM"));
}

QString LibraryDatabase::integrityCheck()
{
    QSqlQuery query(m_db);
    if (!m_open || !query.exec(QStringLiteral("PRAGMA integrity_check")))
        return query.lastError().text();
    QStringList lines;
    while (query.next())
        lines.append(query.value(0).toString());
    return lines.join(u'\n');
}
