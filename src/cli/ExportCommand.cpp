#include "ExportCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CliSupport.h"
#include "model/TranscriptionJson.h"

namespace ExportCommand {

QString baseNameFor(const QString &fileName)
{
    // Only the last component counts, whichever separator the name was written with.
    QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return {};
    return name;
}

int run(const QStringList &files, const OutputFormats &formats, const QString &outputDirectory)
{
    if (!QDir().mkpath(outputDirectory)) {
        CliSupport::printError(outputDirectory, QCoreApplication::translate("ExportCommand", "the output folder cannot be made"));
        return exitFailure;
    }
    bool failed = false;
    for (const QString &file : files) {
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly)) {
            CliSupport::printError(file, input.errorString());
            failed = true;
            continue;
        }
        QString error;
        const std::optional<Transcription> transcription = TranscriptionJson::decode(input.readAll(), &error);
        if (!transcription) {
            CliSupport::printError(file, error);
            failed = true;
            continue;
        }
        const QString baseName = baseNameFor(transcription->fileName);
        if (baseName.isEmpty()) {
            CliSupport::printError(file, QCoreApplication::translate("ExportCommand",
                                                                     "the transcription's file name \"%1\" cannot name an output file")
                                             .arg(transcription->fileName));
            failed = true;
            continue;
        }
        for (const QString &writeError : formats.write(*transcription, baseName, outputDirectory)) {
            CliSupport::printError(file, writeError);
            failed = true;
        }
    }
    return failed ? exitFailure : exitSuccess;
}

} // namespace ExportCommand
