#include "ExportCommand.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CliSupport.h"
#include "export/OutputPlan.h"
#include "model/NativePath.h"
#include "model/TranscriptionJsonReader.h"

namespace ExportCommand {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ExportCommand", text);
}

QString tooLarge()
{
    return tr("larger than %1 MB: not a saved transcription").arg(maximumTranscriptionBytes / (1024 * 1024));
}

// The bytes of `fd` as the reader asks for them, refused once past what a
// transcription may hold (the file may have grown since it was looked at).
TranscriptionJsonReader::Source boundedSource(int fd)
{
    return [fd, total = qint64(0)](char *buffer, qint64 capacity, QString *error) mutable -> qint64 {
        for (;;) {
            const ssize_t length = ::read(fd, buffer, size_t(capacity));
            if (length < 0 && errno == EINTR)
                continue;
            if (length < 0) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return -1;
            }
            total += length;
            if (total > maximumTranscriptionBytes) {
                *error = tooLarge();
                return -1;
            }
            return length;
        }
    };
}

// Looked at before opening: opening a FIFO waits for a writer, and a device
// such as /dev/zero never ends. -1 with `error` set when it is no saved transcription.
int openTranscriptionFile(const QByteArray &file, QString *error)
{
    if (file == "-")
        return STDIN_FILENO;
    const QByteArray path = NativePath::absolute(file);
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0) {
        *error = errno == ENOENT ? tr("no such file") : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = tr("not a regular file");
        return -1;
    }
    if (info.st_size > maximumTranscriptionBytes) {
        *error = tooLarge();
        return -1;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

} // namespace

std::optional<Transcription> readTranscription(const QByteArray &file, TranscriptionJsonReader::Tokens tokens,
                                               QString *error)
{
    const int fd = openTranscriptionFile(file, error);
    if (fd < 0)
        return std::nullopt;
    std::optional<Transcription> transcription = TranscriptionJsonReader::read(boundedSource(fd), tokens, error);
    if (fd != STDIN_FILENO)
        ::close(fd);
    return transcription;
}

QString baseNameFor(const QString &fileName)
{
    return OutputPlan::baseNameFor(fileName);
}

int run(const QList<QByteArray> &files, const OutputFormats &formats, const QString &outputDirectory,
        bool toStandardOutput)
{
    bool failed = false;
    QList<Source> sources;
    for (const QByteArray &file : files) {
        const QString shown = file == "-" ? tr("standard input") : NativePath::display(file);
        QString error;
        // Only the formats that show them need the tokens, which are most of a file.
        std::optional<Transcription> transcription = readTranscription(
            file, formats.readsTokens() ? TranscriptionJsonReader::Tokens::keep : TranscriptionJsonReader::Tokens::skip,
            &error);
        if (!transcription) {
            CliSupport::printError(shown, error);
            failed = true;
            continue;
        }
        sources.append({shown, std::move(*transcription), file == "-" ? QByteArray() : NativePath::absolute(file)});
    }
    return write(sources, formats, outputDirectory, toStandardOutput, failed);
}

int write(const QList<Source> &sources, const OutputFormats &formats, const QString &outputDirectory,
          bool toStandardOutput, bool failedBefore)
{
    bool failed = failedBefore;
    QList<Transcription> transcriptions;
    QList<OutputPlan::Input> inputs;
    for (const Source &source : sources) {
        const Transcription &transcription = source.transcription;
        if (baseNameFor(transcription.fileName).isEmpty()) {
            CliSupport::printError(
                source.shown,
                tr("the transcription's file name \"%1\" cannot name an output file").arg(transcription.fileName));
            failed = true;
            continue;
        }
        inputs.append({source.shown, transcription.fileName, source.path});
        transcriptions.append(transcription);
    }
    if (toStandardOutput) {
        for (qsizetype i = 0; i < transcriptions.size(); ++i) {
            if (const auto writeError = CliSupport::writeToStandardOutput(formats, transcriptions.at(i),
                                                                          baseNameFor(transcriptions.at(i).fileName))) {
                CliSupport::printError(*writeError);
                return exitFailure;
            }
        }
        return failed ? exitFailure : exitSuccess;
    }
    // As for transcribe: the folder takes files and no two inputs share one,
    // before anything is written.
    const auto plan = OutputPlan::make(inputs, formats, outputDirectory);
    if (const auto *problem = std::get_if<OutputPlan::Problem>(&plan))
        return CliSupport::report(*problem);
    for (qsizetype i = 0; i < transcriptions.size(); ++i) {
        const QString baseName = std::get<OutputPlan>(plan).baseName(i);
        for (const QString &writeError : formats.write(transcriptions.at(i), baseName, outputDirectory)) {
            CliSupport::printError(inputs.at(i).shown, writeError);
            failed = true;
        }
    }
    return failed ? exitFailure : exitSuccess;
}

} // namespace ExportCommand
