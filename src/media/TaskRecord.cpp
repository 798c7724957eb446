#include "TaskRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>

#include "MediaInfo.h"
#include "model/Log.h"
#include "model/NativePath.h"
#include "model/TranscriptionJsonReader.h"

namespace {

TranscriptionTask makeRecord(const QUrl &fileURL, bool byContent)
{
    // The name may not be UTF-8: the file is reached by its bytes, which the
    // task's URL carries from here on, and shown with replacement characters.
    const QByteArray path = NativePath::fromUrl(fileURL);
    const QUrl url = path.isEmpty() ? fileURL : NativePath::toUrl(path);
    const QString name = url.fileName();
    using FileType = TranscriptionTask::FileType;

    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileURL = url;
    task.state = TranscriptionTask::State::notStarted();
    task.fileType = FileType::forFileName(name);
    if (!task.fileType.isSupported() && byContent) {
        if (const auto kind = mediaKindOfContent(path))
            task.fileType = FileType{*kind, task.fileType.extension};
    }
    if (!task.fileType.isSupported() && task.fileType.extension.isEmpty()) {
        // Without an extension there is nothing to tell the kind by.
        qCCritical(lcMain, "Could not determine a type for %s", qUtf8Printable(Log::privateValue(name)));
    }
    task.fileSize = readFileSize(path);
    if (task.fileType.isSupported()) {
        const MediaDuration duration = mediaDuration(path);
        if (duration.isValid()) {
            task.duration = *duration.seconds;
        } else {
            qCCritical(lcMain, "Could not read %s: %s", qUtf8Printable(Log::privateValue(name)),
                       qUtf8Printable(Log::privateValue(duration.error)));
            task.fileType = FileType::unsupported(task.fileType.extension);
        }
    }
    return task;
}

} // namespace

TranscriptionTask makeTaskRecord(const QUrl &fileURL)
{
    return makeRecord(fileURL, false);
}

TranscriptionTask makeTaskRecordOfAnyName(const QUrl &fileURL)
{
    return makeRecord(fileURL, true);
}

namespace {

// Larger files are no transcription anyone wrote (a two-hour one with
// tokens is some 30 MB).
constexpr qint64 largestTranscription = qint64(512) << 20;

// Read as it comes: the file's bytes are never held beside the transcription.
std::optional<Transcription> readTranscriptionFile(const QByteArray &path, QString *error)
{
    QFile file(QFile::decodeName(path));
    if (!NativePath::isFile(path)) {
        *error = QCoreApplication::translate("TaskRecord", "not a file");
        return std::nullopt;
    }
    if (file.size() > largestTranscription) {
        *error = QCoreApplication::translate("TaskRecord", "larger than any transcription");
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    return TranscriptionJsonReader::read(file, TranscriptionJsonReader::Tokens::keep, error);
}

} // namespace

std::optional<FinishedTaskRecord> makeFinishedTaskRecord(const QUrl &transcriptionURL, QString *error)
{
    const QByteArray path = NativePath::fromUrl(transcriptionURL);
    std::optional<Transcription> transcription = readTranscriptionFile(path, error);
    if (!transcription)
        return std::nullopt;
    // Only a plain name can lie beside the file; anything else is looked for nowhere.
    const QString name = transcription->fileName.section(u'/', -1);
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    const QByteArray recording = folder + QFile::encodeName(name.isEmpty() ? QStringLiteral("-") : name);
    TranscriptionTask task;
    if (!name.isEmpty() && NativePath::isFile(recording)) {
        task = makeRecord(NativePath::toUrl(recording), false);
    } else {
        task.fileURL = NativePath::toUrl(recording);
        task.fileType = TranscriptionTask::FileType::forFileName(name);
        const auto last = std::max_element(transcription->segments.cbegin(), transcription->segments.cend(),
                                           [](const Segment &a, const Segment &b) { return a.endTime < b.endTime; });
        task.duration = last == transcription->segments.cend() ? 0.0 : std::max<double>(0, last->endTime / 100.0);
    }
    task.id = transcription->id.isNull() ? QUuid::createUuid() : transcription->id;
    task.state = TranscriptionTask::State::done();
    task.finishedAt = QDateTime::currentDateTimeUtc();
    return FinishedTaskRecord{std::move(task), std::move(*transcription)};
}
