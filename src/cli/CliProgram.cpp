#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>
#include <limits>

#include "CliProgram.h"

#include "CliSupport.h"
#include "CommandLine.h"
#include "DevicesCommand.h"
#include "ExportCommand.h"
#include "HelpText.h"
#include "LibraryCommand.h"
#include "ListenCommand.h"
#include "ModelsCommand.h"
#include "ProgramReference.h"
#include "ServeCommand.h"
#include "TranscribeCommand.h"
#include "engine/WhisperContext.h"
#include "export/OutputFormats.h"
#include "library/LibraryDatabase.h"
#include "model/NativePath.h"
#include "model/Preference.h"
#include "model/RunOptions.h"
#include "model/SourceAudio.h"

namespace {

// Where results go and how much is said, as the common options ask.
// `models` lists on standard output itself; the other commands keep it for results.
void setUpOutput(const CommandLine &line, bool reserveForResults = true)
{
    const bool verbose = line.isSet(QStringLiteral("verbose"));
    const bool quiet = line.isSet(QStringLiteral("quiet"));
    CliSupport::setQuiet(quiet);
    if (reserveForResults)
        CliSupport::reserveStandardOutput(verbose);
    // Progress and errors are the tool's own; the logs' info lines only on
    // request, and none at all when quiet.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        QLoggingCategory::setFilterRules(verbose ? QStringLiteral("whisper=true\nmain=true")
                                         : quiet ? QStringLiteral("*=false")
                                                 : QStringLiteral("*.info=false"));
    }
}

std::optional<OutputFormats> outputFormats(const CommandLine &line)
{
    QString error;
    auto formats = OutputFormats::parse(
        line.isSet(QStringLiteral("formats")) ? line.value(QStringLiteral("formats")) : QStringLiteral("txt"), &error);
    if (!formats) {
        CliSupport::usageError(error);
        return std::nullopt;
    }
    if (line.isSet(QStringLiteral("max-line-length"))) {
        bool ok = false;
        const int length = line.value(QStringLiteral("max-line-length")).toInt(&ok);
        if (!ok || length < 1 || length > 10000) {
            CliSupport::usageError(QStringLiteral("--max-line-length needs a number from 1 to 10000"));
            return std::nullopt;
        }
        formats->setMaxLineLength(length);
    }
    formats->setIndentedJson(line.isSet(QStringLiteral("pretty")));
    // whisper-cli's output flags (-osrt, -otxt, -ojf) read here as -o with a
    // folder of that name, which would be made and filled without a word.
    const QString output = QString::fromUtf8(line.bytes(QStringLiteral("output")));
    static const QStringList whisperFlags = {QStringLiteral("txt"), QStringLiteral("vtt"), QStringLiteral("srt"),
                                             QStringLiteral("lrc"), QStringLiteral("wts"), QStringLiteral("csv"),
                                             QStringLiteral("j"),   QStringLiteral("jf")};
    if (whisperFlags.contains(output) && !QFileInfo(output).isDir()) {
        const QString format = output.startsWith(u'j') ? QStringLiteral("json") : output;
        CliSupport::usageError(
            QStringLiteral("-o%1 would name an output folder %1: did you mean -f %2? (-o ./%1 makes that folder)")
                .arg(output, format));
        return std::nullopt;
    }
    if (line.bytes(QStringLiteral("output")) == "-" && formats->names().size() != 1) {
        CliSupport::usageError(
            QStringLiteral("-o - writes one format to standard output, not %1").arg(formats->names().join(u',')));
        return std::nullopt;
    }
    return formats;
}

QString outputDirectory(const CommandLine &line)
{
    return line.isSet(QStringLiteral("output")) ? NativePath::display(line.bytes(QStringLiteral("output")))
                                                : QDir::currentPath();
}

// The application for the event loop, given none of the arguments, which are
// the tool's own: Qt must not interpret any of them.
struct Application {
    Application(char *program) : arguments{program, nullptr}, app(argc, arguments)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Parlune"));
        QCoreApplication::setApplicationName(QStringLiteral("Parlune"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PARLUNE_VERSION));
    }
    int argc = 1;
    char *arguments[2];
    QCoreApplication app;
};

// --translate, --speakers and the prompt given for the run; the exit status
// when they cannot be used. The prompt's length is judged once the model is loaded.
std::optional<int> readRunOptions(const CommandLine &line, RunOptions *options)
{
    if (line.isSet(QStringLiteral("translate")))
        options->task = SpeechTask::translate;
    if (line.isSet(QStringLiteral("speakers"))) {
        if (line.value(QStringLiteral("speakers")) != QLatin1String("channels"))
            return CliSupport::usageError(
                QStringLiteral("--speakers takes channels, not \"%1\"").arg(line.value(QStringLiteral("speakers"))));
        options->speakers = SpeakerLabeling::byChannel;
    }
    if (line.isSet(QStringLiteral("prompt")) && line.isSet(QStringLiteral("prompt-file")))
        return CliSupport::usageError(QStringLiteral("--prompt and --prompt-file exclude each other"));
    if (line.isSet(QStringLiteral("prompt")))
        options->vocabulary = line.value(QStringLiteral("prompt")).trimmed();
    if (line.isSet(QStringLiteral("prompt-file"))) {
        const QByteArray path = line.bytes(QStringLiteral("prompt-file"));
        QString error;
        const std::optional<QByteArray> text = CliSupport::readFile(path, &error);
        if (!text) {
            CliSupport::printError(NativePath::display(path), error);
            return exitUsage;
        }
        // A file's last line break is no part of the prompt.
        options->vocabulary = QString::fromUtf8(*text).trimmed();
    }
    return std::nullopt;
}

// "1048576", "512K", "500M", "2G" (powers of 1024); nullopt for anything else.
std::optional<qint64> byteSize(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,15})([KMGT]?)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int shift = int(QStringLiteral("KMGT").indexOf(match.captured(2).toUpper()) + 1) * 10;
    const qint64 number = match.captured(1).toLongLong();
    if (shift > 0 && number > (std::numeric_limits<qint64>::max() >> shift))
        return std::nullopt;
    return number << shift;
}

// -l: the language spoken; the exit status when it is none.
std::optional<int> readLanguage(const CommandLine &line, SourceAudio *sourceAudio)
{
    if (!line.isSet(QStringLiteral("language")))
        return std::nullopt;
    const QString typed = line.value(QStringLiteral("language"));
    const std::optional<SourceAudio> language = SourceAudio::find(typed);
    if (!language)
        return CliSupport::usageError(QStringLiteral("unknown language \"%1\" (see parlune-cli languages)").arg(typed));
    *sourceAudio = *language;
    return std::nullopt;
}

// -t: the engine's threads; the exit status when it is no number of them.
std::optional<int> readThreads(const CommandLine &line, int *threads)
{
    if (!line.isSet(QStringLiteral("threads")))
        return std::nullopt;
    bool ok = false;
    *threads = line.value(QStringLiteral("threads")).toInt(&ok);
    if (!ok || *threads < 1 || *threads > 256)
        return CliSupport::usageError(QStringLiteral("--threads needs a number from 1 to 256"));
    return std::nullopt;
}

// --model and --vad-model, found as the application finds them (it must
// exist); the exit status when the model cannot be used.
std::optional<int> readModels(const CommandLine &line, ModelResources *models)
{
    QString modelError;
    const auto found = ModelsCommand::resourcesFor(
        line.isSet(QStringLiteral("model")) ? std::optional(line.value(QStringLiteral("model"))) : std::nullopt,
        &modelError);
    if (!found)
        return CliSupport::usageError(modelError);
    *models = *found;
    // No screen offers the devices here: a run on the CPU starts no GPU driver.
    models->listsDevices = false;
    if (line.isSet(QStringLiteral("vad-model")))
        models->vadModel = QFileInfo(line.value(QStringLiteral("vad-model"))).absoluteFilePath();
    return std::nullopt;
}

int transcribe(CommandLine &line, char *program)
{
    TranscribeCommand::Options options;
    options.files = line.positional();
    if (line.isSet(QStringLiteral("files-from")))
        options.filesFrom = line.bytes(QStringLiteral("files-from"));
    if (options.files.isEmpty() && !options.filesFrom)
        return CliSupport::usageError(QStringLiteral("transcribe needs at least one file"));
    if (options.files.count("-") > 1)
        return CliSupport::usageError(QStringLiteral("standard input can be read once only"));
    if (options.files.contains("-") && options.filesFrom == "-")
        return CliSupport::usageError(
            QStringLiteral("the recording and the list cannot both come from standard input"));

    const auto formats = outputFormats(line);
    if (!formats)
        return exitUsage;
    options.formats = *formats;
    options.toStandardOutput = line.bytes(QStringLiteral("output")) == "-";
    options.outputDirectory = outputDirectory(line);
    options.skipExisting = line.isSet(QStringLiteral("skip-existing"));
    if (options.skipExisting && options.toStandardOutput)
        return CliSupport::usageError(QStringLiteral("--skip-existing needs output files, not -o -"));

    if (line.isSet(QStringLiteral("shard"))) {
        options.shard = BatchList::parseShard(line.value(QStringLiteral("shard")));
        if (!options.shard)
            return CliSupport::usageError(QStringLiteral("--shard needs I/N with 1 <= I <= N, not \"%1\"")
                                              .arg(line.value(QStringLiteral("shard"))));
    }
    if (line.isSet(QStringLiteral("name"))) {
        const QString name = line.value(QStringLiteral("name"));
        if (ExportCommand::baseNameFor(name).isEmpty() || name.contains(u'/'))
            return CliSupport::usageError(QStringLiteral("--name needs a plain file name, not \"%1\"").arg(name));
        options.standardInputName = name;
    }

    if (line.isSet(QStringLiteral("max-input"))) {
        options.recordingLimit = byteSize(line.value(QStringLiteral("max-input")));
        if (!options.recordingLimit)
            return CliSupport::usageError(QStringLiteral("--max-input needs a size such as 500M or 2G, not \"%1\"")
                                              .arg(line.value(QStringLiteral("max-input"))));
    }

    // Without -l the language is detected: a script's result must not depend
    // on what someone last chose in the application.
    options.sourceAudio = SourceAudio::autoDetect();
    if (const std::optional<int> refused = readLanguage(line, &options.sourceAudio))
        return *refused;

    if (const std::optional<int> refused = readThreads(line, &options.threads))
        return *refused;
    options.wordTimestamps = line.isSet(QStringLiteral("word-timestamps"));
    if (line.isSet(QStringLiteral("library")))
        options.libraryPath = LibraryDatabase::defaultPath();

    if (line.isSet(QStringLiteral("no-vad")) && line.isSet(QStringLiteral("vad-model")))
        return CliSupport::usageError(QStringLiteral("--vad-model and --no-vad exclude each other"));
    if (const std::optional<int> refused = readRunOptions(line, &options.runOptions))
        return *refused;
    // The model chosen in the preferences is read through the application
    // object, which knows where the program and its defaults lie.
    setUpOutput(line);
    Application application(program);
    if (const std::optional<int> refused = readModels(line, &options.models))
        return *refused;
    if (line.isSet(QStringLiteral("no-vad"))) {
        options.models.vadModel.reset();
        options.models.voiceActivityOff = true;
    }

    if (!line.isSet(QStringLiteral("prompt")) && !line.isSet(QStringLiteral("prompt-file")))
        options.runOptions.vocabulary = Preference::shared().vocabulary();

    options.models.processor = Preference::shared().processor();
    if (line.isSet(QStringLiteral("device"))) {
        QString deviceError;
        const QString value = line.value(QStringLiteral("device"));
        const std::optional<QString> device = DevicesCommand::choiceFor(
            value, DevicesCommand::namesDevice(value) ? WhisperContext::devices() : QList<ComputeDevice>(),
            &deviceError);
        if (!device)
            return CliSupport::usageError(deviceError);
        options.models.processor = *device;
    }

    TranscribeCommand command(std::move(options));
    return command.exec();
}

int listen(CommandLine &line, char *program)
{
    if (!line.positional().isEmpty())
        return CliSupport::usageError(QStringLiteral("listen takes options only"));
    if (line.isSet(QStringLiteral("devices"))) {
        setUpOutput(line);
        Application application(program);
        return ListenCommand::listDevices();
    }
    ListenCommand::Options options;
    options.device = line.bytes(QStringLiteral("device"));
    options.formatsAsked = line.isSet(QStringLiteral("formats"));
    if (options.formatsAsked) {
        const auto formats = outputFormats(line);
        if (!formats)
            return exitUsage;
        options.formats = *formats;
    }
    if (line.bytes(QStringLiteral("output")) == "-")
        return CliSupport::usageError(QStringLiteral("listen prints its lines; -o needs a folder"));
    options.outputDirectory = outputDirectory(line);
    if (line.isSet(QStringLiteral("save")))
        options.savePath = QFile::decodeName(line.bytes(QStringLiteral("save")));
    options.sourceAudio = SourceAudio::autoDetect();
    if (const std::optional<int> refused = readLanguage(line, &options.sourceAudio))
        return *refused;
    if (const std::optional<int> refused = readThreads(line, &options.threads))
        return *refused;
    setUpOutput(line);
    Application application(program);
    if (const std::optional<int> refused = readModels(line, &options.models))
        return *refused;
    ListenCommand command(std::move(options));
    return command.exec();
}

int serve(CommandLine &line, char *program)
{
    ServeCommand::Options options;
    if (const std::optional<int> refused = ServeCommand::readOptions(line, &options))
        return *refused;
    setUpOutput(line);
    Application application(program);
    if (const std::optional<int> refused = readModels(line, &options.models))
        return *refused;
    if (line.isSet(QStringLiteral("no-vad")))
        options.models.vadModel.reset();
    ServeCommand command(std::move(options));
    return command.exec();
}

int exportCommand(CommandLine &line, char *program)
{
    const QList<QByteArray> files = line.positional();
    if (files.isEmpty())
        return CliSupport::usageError(QStringLiteral("export needs at least one transcription file"));
    if (files.count("-") > 1)
        return CliSupport::usageError(QStringLiteral("standard input can be read once only"));
    const auto formats = outputFormats(line);
    if (!formats)
        return exitUsage;
    setUpOutput(line);
    Application application(program);
    return ExportCommand::run(files, *formats, outputDirectory(line), line.bytes(QStringLiteral("output")) == "-");
}

int library(CommandLine &line, char *program)
{
    QStringList rest;
    for (const QByteArray &argument : line.positional())
        rest.append(QFile::decodeName(argument));
    const QString action = rest.isEmpty() ? QString() : rest.takeFirst();
    if (action == QLatin1String("list")) {
        if (!rest.isEmpty())
            return CliSupport::usageError(QStringLiteral("library list takes no arguments"));
        setUpOutput(line);
        Application application(program);
        return LibraryCommand::list(LibraryDatabase::defaultPath());
    }
    if (action != QLatin1String("export"))
        return CliSupport::usageError(QStringLiteral("library needs list or export"));
    if (rest.isEmpty())
        return CliSupport::usageError(QStringLiteral("library export needs the name or id of a task"));
    const auto formats = outputFormats(line);
    if (!formats)
        return exitUsage;
    setUpOutput(line);
    Application application(program);
    return LibraryCommand::exportTasks(LibraryDatabase::defaultPath(), rest, *formats, outputDirectory(line),
                                       line.bytes(QStringLiteral("output")) == "-");
}

int languages(CommandLine &line)
{
    if (!line.positional().isEmpty())
        return CliSupport::usageError(QStringLiteral("languages takes no arguments"));
    setUpOutput(line);
    QByteArray list;
    for (const SourceAudio &language : SourceAudio::languages())
        list += QByteArray::number(language.id) + '\t' + language.code.toUtf8() + '\t' + language.displayName().toUtf8()
                + '\n';
    if (!CliSupport::writeResult(list)) {
        CliSupport::printError(
            QStringLiteral("standard output could not be written: %1").arg(CliSupport::resultError()));
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

// The command is the first argument that is not one of the common options
// (which may also come before it); the rest are its own.
int CliProgram::run(int argc, char **argv)
{
    QList<QByteArray> arguments = CommandLine::programArguments(argc, argv);
    qsizetype at = 0;
    while (at < arguments.size() && arguments[at].startsWith('-') && arguments[at] != "-" && arguments[at] != "--")
        ++at;
    const QByteArray command = at < arguments.size() && arguments[at] != "--" ? arguments.takeAt(at) : QByteArray();

    const ProgramReference &reference = ProgramReference::commandLineTool();
    const unsigned commandBit = ProgramReference::commandBit(command);
    CommandLine line(reference.parserOptions(commandBit));
    if (!line.parse(arguments))
        return CliSupport::usageError(line.error());
    if (line.isSet(QStringLiteral("help"))) {
        std::fputs(HelpText::render(reference).toUtf8().constData(), stdout);
        return exitSuccess;
    }
    if (line.isSet(QStringLiteral("version"))) {
        std::printf("parlune-cli %s (build %s)\n", PARLUNE_VERSION, PARLUNE_BUILD_NUMBER);
        return exitSuccess;
    }
    if (line.isSet(QStringLiteral("verbose")) && line.isSet(QStringLiteral("quiet")))
        return CliSupport::usageError(QStringLiteral("--verbose and --quiet exclude each other"));
    if (command.isEmpty())
        return CliSupport::usageError(QStringLiteral(
            "a command is needed: transcribe, listen, export, library, languages, models, devices or serve"));
    if (command == "models") {
        setUpOutput(line, false);
        Application application(argv[0]);
        QStringList rest;
        for (const QByteArray &argument : line.positional())
            rest.append(QFile::decodeName(argument));
        return ModelsCommand::run(rest);
    }
    if (command == "devices") {
        if (!line.positional().isEmpty())
            return CliSupport::usageError(QStringLiteral("devices takes no arguments"));
        setUpOutput(line);
        Application application(argv[0]);
        return DevicesCommand::run();
    }
    if (command == "transcribe")
        return transcribe(line, argv[0]);
    if (command == "listen")
        return listen(line, argv[0]);
    if (command == "export")
        return exportCommand(line, argv[0]);
    if (command == "library")
        return library(line, argv[0]);
    if (command == "languages")
        return languages(line);
    if (command == "serve")
        return serve(line, argv[0]);
    return CliSupport::usageError(QStringLiteral("unknown command \"%1\"").arg(CommandLine::display(command)));
}
