/*
 * Lists the tasks of a saved library and exports their transcriptions. Both commands open the
 * database first and give up when that fails. The listing prints one line of tab-separated fields
 * for each task; the export resolves each given name to a single finished task, loads its
 * transcription and leaves the writing to ExportCommand. Names are escaped before they are
 * printed, which keeps the listing's lines and fields whole.
 */
#include "LibraryCommand.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "CliSupport.h"
#include "ExportCommand.h"
#include "library/LibraryDatabase.h"

using State = TranscriptionTask::State;

namespace LibraryCommand {

namespace {

// Free functions have no class to take a translation context from, so it is given here; the
// catalogue must use the same one.
QString tr(const char *text)
{
    return QCoreApplication::translate("LibraryCommand", text);
}

// These words are fields of the listing and stay untranslated. A task in any other state counts as
// waiting, unless it is marked as interrupted.
const char *stateWord(const TranscriptionTask &task)
{
    switch (task.state.kind()) {
    case State::Kind::done: return "done";
    case State::Kind::error: return "failed";
    case State::Kind::canceled: return "canceled";
    default: return task.interrupted ? "interrupted" : "waiting";
    }
}

// The library as it is on disk, or nothing (said) when there is none to read.
std::unique_ptr<LibraryDatabase> openLibrary(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        CliSupport::printError(path, tr("no library: nothing was kept yet"));
        return nullptr;
    }
    auto database = std::make_unique<LibraryDatabase>(path);
    if (!database->isOpen()) {
        CliSupport::printError(path, database->problemText());
        return nullptr;
    }
    // Only a notice: the command goes on with the database that was opened.
    if (!database->keptAsidePath().isEmpty())
        CliSupport::printError(path,
                               tr("the library was damaged and was put aside as %1").arg(database->keptAsidePath()));
    return database;
}

// The tasks a name stands for.
QList<TranscriptionTask> matching(const QList<TranscriptionTask> &tasks, const QString &name)
{
    QList<TranscriptionTask> found;
    for (const TranscriptionTask &task : tasks) {
        const QString id = task.id.toString(QUuid::WithoutBraces);
        const QString fileName = task.fileName();
        // The first eight characters of an id are its first group, up to the dash; seven never
        // match. Upper and lower case are alike here, while file names must match exactly.
        const bool byId = name.size() >= 8 && id.startsWith(name, Qt::CaseInsensitive);
        // Both "talk.mp3" and "talk" find talk.mp3. A task that fits by id and by name is still
        // added once.
        const bool byName = fileName == name || ExportCommand::baseNameFor(fileName) == name;
        if (byId || byName)
            found.append(task);
    }
    return found;
}

} // namespace

// The backslash is doubled so that an escape can be told from the same characters in a name: a
// real tab becomes \t, while a typed \t becomes \\t.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            // Control characters end at 0x9f, so two digits are enough: escape gives \x1b and
            // bell, padded, \x07.
            if (c.category() == QChar::Other_Control)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

int list(const QString &libraryPath)
{
    const std::unique_ptr<LibraryDatabase> database = openLibrary(libraryPath);
    if (!database)
        return exitFailure;
    QByteArray lines;
    // Those cleared from the window's list are kept all the same.
    for (const TranscriptionTask &task : database->tasks(LibraryDatabase::Listing::all)) {
        // Times are in UTC and durations have one decimal, so the fields do not depend on the
        // user's time zone or locale.
        const QStringList fields = {task.id.toString(QUuid::WithoutBraces), QString::fromLatin1(stateWord(task)),
                                    task.addedAt.toUTC().toString(Qt::ISODate), QString::number(task.duration, 'f', 1),
                                    escaped(task.fileName())};
        lines += fields.join(u'\t').toUtf8() + '\n';
    }
    if (!CliSupport::writeResult(lines)) {
        CliSupport::printError(tr("standard output could not be written: %1").arg(CliSupport::resultError()));
        return exitFailure;
    }
    return exitSuccess;
}

int exportTasks(const QString &libraryPath, const QStringList &names, const OutputFormats &formats,
                const QString &outputDirectory, bool toStandardOutput)
{
    const std::unique_ptr<LibraryDatabase> database = openLibrary(libraryPath);
    if (!database)
        return exitFailure;
    const QList<TranscriptionTask> tasks = database->tasks(LibraryDatabase::Listing::all);
    // A name that cannot be exported is reported and skipped, so one run reports each of them; the
    // flag passes the failure on to write().
    bool failed = false;
    QList<ExportCommand::Source> sources;
    for (const QString &name : names) {
        const QList<TranscriptionTask> found = matching(tasks, name);
        if (found.isEmpty()) {
            CliSupport::printError(escaped(name), tr("not in the library (see parlune-cli library list)"));
            failed = true;
            continue;
        }
        // Unlike a missing name, an ambiguous one ends the command at once, before anything is
        // written. The message gives all matching ids, any of which can be used instead.
        if (found.size() > 1) {
            QStringList ids;
            for (const TranscriptionTask &task : found)
                ids.append(task.id.toString(QUuid::WithoutBraces));
            return CliSupport::usageError(tr("\"%1\" names %2 tasks; name one by its id: %3")
                                              .arg(escaped(name))
                                              .arg(found.size())
                                              .arg(ids.join(u' ')));
        }
        const TranscriptionTask &task = found.first();
        // Checked before loading, so a waiting, failed or canceled task gets this message and not
        // a database error.
        if (!task.state.is(State::Kind::done)) {
            CliSupport::printError(escaped(name), tr("its transcription has not finished"));
            failed = true;
            continue;
        }
        std::optional<Transcription> transcription = database->transcription(task.id);
        if (!transcription) {
            CliSupport::printError(escaped(name), database->problemText());
            failed = true;
            continue;
        }
        // The path stays empty because the transcription comes from the library and not from a
        // file. A task named twice is added twice.
        sources.append({escaped(task.fileName()), std::move(*transcription), {}});
    }
    return ExportCommand::write(sources, formats, outputDirectory, toStandardOutput, failed);
}

} // namespace LibraryCommand
