#include "ProgramReference.h"

#include <QCoreApplication>

namespace {

using C = ProgramReference::Command;
using V = ProgramReference::Values;

constexpr unsigned withModel = C::transcribe | C::listen | C::serve;
constexpr unsigned writesFormats = C::transcribe | C::exportFiles | C::library;

ProgramReference makeCommandLineTool()
{
    ProgramReference tool;
    tool.program = "parlune-cli";
    tool.usage = "COMMAND [OPTIONS] ...";
    tool.summary = "transcribe speech in audio and video files on this machine";
    tool.description =
        "Transcribes the speech in audio and video files with whisper.cpp, on this machine: every container FFmpeg "
        "reads with a sound track (WAV, MP3, M4A, AAC, CAF, Ogg, FLAC, Opus, WMA, AIFF, MKA, MP4, MOV, M4V, WebM, "
        "Matroska, AVI, WMV, ...). Files are transcribed one after another, in the order given.";
    tool.commands = {
        {"transcribe", "[OPTIONS] FILE...", "transcribe the files, one after another",
         "Transcribe the files and write each finished transcription into DIR in every format asked. A file that "
         "cannot be transcribed fails alone; the others go on. On a terminal, standard error shows the running "
         "file's percent and time left. Ctrl-C cancels the running file cleanly."},
        {"export", "[OPTIONS] TRANSCRIPTION.json...", "write the formats again from saved transcriptions",
         "Write the formats again from transcriptions saved in the json format, without the engine. The files are "
         "named after the transcription's media file."},
        {"listen", "[OPTIONS]", "transcribe an input (a microphone, or the monitor of an output) as it is spoken",
         "Record an input of the sound server and print each line on standard output as it is committed; when "
         "listening ends, write the formats asked and keep the recording as FLAC."},
        {"listen --devices", nullptr, "list the inputs: name, input or monitor, default or -, description",
         "List the sound server's inputs, one per line, tab-separated: name (what listen's --device takes), input "
         "or monitor, default or -, and the description."},
        {"languages", nullptr, "list the languages: id, code and name",
         "List the languages: id, code and name, one per line."},
        {"models", nullptr, "list the models: name, size, where installed",
         "List the model catalogue: name, size and the installed file or \"not installed\", one per line."},
        {"models download", "NAME...", "download models into the user's data folder",
         "Download the named models into ~/.local/share/Parlune/models (with the voice-activity model, when "
         "missing); a file takes its name only once its size and SHA-256 match the catalogue. An interrupted "
         "download resumes the next time."},
        {"devices", nullptr, "list the devices the engine can run on: name, kind, memory, description",
         "List the devices the engine can run on, one per line, tab-separated: name (what transcribe's --device "
         "takes), kind (CPU, discrete GPU, integrated GPU, GPU on the CPU, ...), memory and the driver's "
         "description. GPUs are found through Vulkan, where a Vulkan loader and driver are installed."},
        {"library list", nullptr,
         "list the application's kept transcriptions: id, state, added, length in seconds, "
         "name",
         "List the tasks of Parlune's library, one per line, tab-separated: id, state (done, failed, canceled, "
         "waiting or interrupted), when it was added (UTC), length in seconds and file name (control characters "
         "escaped)."},
        {"library export", "[OPTIONS] NAME|ID...", "write the formats of kept transcriptions",
         "Write the formats of stored transcriptions, as export does; a task is named by its id (or its first eight "
         "characters or more) or its file's name."},
        {"serve", "[OPTIONS]", "a local HTTP service speaking OpenAI's audio-transcription API (see README)",
         "Answer OpenAI's audio-transcription requests (POST /v1/audio/transcriptions) over HTTP, one at a time, "
         "with the engine loaded once; GET /health tells what is pending."},
    };
    tool.options = {
        {"language", 'l', "LANG",
         "spoken language: a code or English name from 'parlune-cli languages' (any case), or auto, which detects "
         "it; the application's own choice does not apply",
         "auto", C::transcribe | C::listen, V::language},
        {"formats", 'f', "LIST", "comma-separated formats (see Formats)", "txt", writesFormats, V::formats},
        {"output", 'o', "DIR", "where the files go, made if missing; - writes the one format asked to standard output",
         "the current folder", writesFormats, V::directory},
        {"model", 'm', "NAME|FILE", "speech model: a name from 'parlune-cli models' or a model file",
         "the one chosen in Parlune", withModel, V::model},
        {"vad-model", 0, "FILE", "voice-activity model", "ggml-silero-v5.1.2.bin beside the speech model", withModel,
         V::file},
        {"no-vad", 0, nullptr, "transcribe without voice-activity detection", nullptr, C::transcribe | C::serve},
        {"threads", 't', "N", "engine threads", "all cores, at most 8", withModel, V::number},
        {"device", 0, "auto|cpu|NAME",
         "where the engine runs: auto (a discrete, then an integrated GPU, else the CPU; never a GPU that computes "
         "on the CPU unless named), cpu, or a name from 'parlune-cli devices'. A GPU that fails leaves the run to "
         "the CPU, with a note",
         "the choice made in Parlune", C::transcribe, V::engineDevice},
        {"word-timestamps", 0, nullptr, "time every token; the times are in the json", nullptr, C::transcribe},
        {"max-line-length", 0, "N",
         "cut subtitle cues (srt, vtt, sbv) at word boundaries into lines of at most N characters", nullptr,
         writesFormats | C::listen, V::number},
        {"pretty", 0, nullptr, "write the json indented, for people to read (without it: compact, on one line)",
         nullptr, writesFormats | C::listen},
        {"files-from", 0, "LIST",
         "the files named in LIST too, one a line, after the FILEs; - reads the list from standard input", nullptr,
         C::transcribe, V::file},
        {"skip-existing", 0, nullptr, "leave out a file whose every output is there already", nullptr, C::transcribe},
        {"shard", 0, "I/N",
         "only the files at positions I, I+N, I+2N, ... (from 1) of the whole list: N workers share one list", nullptr,
         C::transcribe, V::text},
        {"name", 0, "NAME", "what the recording on standard input is called: its outputs are NAME.txt, ...", "stdin",
         C::transcribe, V::text},
        {"max-input", 0, "SIZE", "the most the recording on standard input may be, in bytes or with K, M, G",
         "the temporary folder's free space less 256 MB", C::transcribe, V::text},
        {"library", 0, nullptr,
         "keep every finished transcription in the application's library too (a running Parlune lists it at once)",
         nullptr, C::transcribe},
        {"translate", 0, nullptr, "translate the speech into English", nullptr, C::transcribe},
        {"prompt", 0, "TEXT",
         "names and terms as they are spelled, given to the model before each part of the recording; \"\" for "
         "none; at most half the model's text context (224 tokens)",
         "the vocabulary of Parlune's settings", C::transcribe, V::text},
        {"prompt-file", 0, "FILE", "the same, read from FILE (UTF-8)", nullptr, C::transcribe, V::file},
        {"speakers", 0, "channels",
         "label each segment with the speaker whose channel is clearly the loudest over it (one voice per channel: "
         "\"Speaker 1\" is the first channel); a segment where no channel has 1.1 times the energy of every other "
         "gets none",
         nullptr, C::transcribe, V::text},

        {"device", 0, "NAME", "the input to record, from 'parlune-cli listen --devices'", "the sound server's",
         C::listen, V::input},
        {"devices", 0, nullptr, "list the inputs instead of recording", nullptr, C::listen},
        {"formats", 'f', "LIST", "formats written when listening ends", "none", C::listen, V::formats},
        {"output", 'o', "DIR", "where they and the recording go", "the current folder", C::listen, V::directory},
        {"save", 0, "FILE", "the recording, FLAC", "DIR/Recording DATE.flac", C::listen, V::file},

        {"listen", 0, "ADDRESS:PORT", "where to listen (port 0 picks a free one); the address is printed",
         "127.0.0.1:8178", C::serve, V::text},
        {"token-file", 0, "FILE",
         "clients must send \"Authorization: Bearer\" with the token in FILE; needed for a non-loopback address",
         nullptr, C::serve, V::file},
        {"max-upload", 0, "SIZE", "the largest upload taken", "25M", C::serve, V::text},
        {"max-queue", 0, "N", "requests waiting or running at once; more are refused with 429", "8", C::serve,
         V::number},

        {"quiet", 'q', nullptr, "show the tool's errors only: no progress line, notes or log"},
        {"verbose", 'v', nullptr, "show the engine's log on standard error"},
        {"help", 'h', nullptr, "show this help"},
        {"version", 'V', nullptr, "show the version"},
    };
    tool.sections = {
        {"Options of transcribe", C::transcribe, "A FILE of - reads the recording from standard input."},
        {"Options of listen", C::listen,
         "Each line is printed on standard output as it is committed. Ctrl-C or SIGTERM stops: the rest is "
         "transcribed, the outputs and the recording are written, and the status is 0."},
        {"Options of serve", C::serve, nullptr},
        {"Options of export and library export", C::exportFiles | C::library,
         "A TRANSCRIPTION of - is read from standard input. library export takes a task by its id (or the id's "
         "first eight characters) or by its file's name."},
        {"Options of every command", C::everyCommand, nullptr},
    };
    tool.prose = {
        {"Formats",
         "txt (running text, BASE.txt), paragraph (BASE.paragraph.txt), srt, vtt, sbv, csv, html, pdf, json (the "
         "whole transcription, for export). BASE is the media file's name without its extension; earlier files of "
         "the same name are replaced.",
         {},
         true},
        {"Exit status",
         "0 when every file succeeded, 1 when any failed (an output that could not be written included; the "
         "earlier file stays as it was), 2 for a usage error, 128 + N after signal N (130 after Ctrl-C).",
         {},
         true},
        {"Environment",
         nullptr,
         {{"PARLUNE_MODELS_DIR", "The folder searched first for the models; then come models next to the program, "
                                 "$XDG_DATA_HOME/Parlune/models, ../share/parlune/models from the program's folder and "
                                 "/usr/share/parlune/models."},
          {"PARLUNE_MODEL_CATALOG", "A model catalogue file used instead of the built-in one (a mirror)."},
          {"PARLUNE_PRIVATE_LOGS", "Set to 1 to show file names, texts and error details in log lines."},
          {"QT_LOGGING_RULES", "For example whisper.info=true to follow the engine's progress."}}},
        {"Files",
         nullptr,
         {{"~/.config/Parlune/Parlune.ini", "Parlune's settings: the model, the device and the vocabulary."},
          {"~/.local/share/Parlune/library.sqlite",
           "Parlune's library of kept tasks and transcriptions ($XDG_DATA_HOME/Parlune)."}}},
        {"See also", "parlune(1)", {}},
    };
    return tool;
}

ProgramReference makeApplication()
{
    ProgramReference app;
    app.program = "parlune";
    app.usage = QT_TRANSLATE_NOOP("ProgramReference", "[OPTIONS] [FILE...]");
    app.summary = "transcribe speech in audio and video files on this computer";
    app.description = QT_TRANSLATE_NOOP(
        "ProgramReference", "Transcribes the speech in audio and video files on this computer. The FILEs named are "
                            "added to the list, as if dropped onto the window; a second start hands them to the "
                            "window that is open.");
    app.options = {
        {"verbose", 'v', nullptr, QT_TRANSLATE_NOOP("ProgramReference", "show the engine's log on standard error")},
        {"help", 'h', nullptr, QT_TRANSLATE_NOOP("ProgramReference", "show this help")},
        {"version", 'V', nullptr, QT_TRANSLATE_NOOP("ProgramReference", "show the version")},
        {"platform", 0, "NAME",
         QT_TRANSLATE_NOOP("ProgramReference", "the window system's plug-in: xcb, wayland, offscreen, ..."), nullptr,
         C::everyCommand, V::text, true},
        {"platformtheme", 0, "NAME", QT_TRANSLATE_NOOP("ProgramReference", "the desktop's theme plug-in"), nullptr,
         C::everyCommand, V::text, true},
        {"plugin", 0, "NAME", QT_TRANSLATE_NOOP("ProgramReference", "an input plug-in to load"), nullptr,
         C::everyCommand, V::text, true},
        {"qwindowgeometry", 0, "GEOMETRY",
         QT_TRANSLATE_NOOP("ProgramReference", "the window's size and place, such as 800x600+0+0"), nullptr,
         C::everyCommand, V::text, true},
        {"qwindowtitle", 0, "TITLE", QT_TRANSLATE_NOOP("ProgramReference", "the window's title"), nullptr,
         C::everyCommand, V::text, true},
        {"qwindowicon", 0, "FILE", QT_TRANSLATE_NOOP("ProgramReference", "the window's icon"), nullptr, C::everyCommand,
         V::file, true},
        {"reverse", 0, nullptr, QT_TRANSLATE_NOOP("ProgramReference", "lay the window out from right to left"), nullptr,
         C::everyCommand, V::none, true},
        {"session", 0, "ID", QT_TRANSLATE_NOOP("ProgramReference", "the session manager's identifier"), nullptr,
         C::everyCommand, V::text, true},
        {"display", 0, "DISPLAY", QT_TRANSLATE_NOOP("ProgramReference", "the X display (xcb)"), nullptr,
         C::everyCommand, V::text, true},
    };
    app.sections = {
        {QT_TRANSLATE_NOOP("ProgramReference", "Options"), C::everyCommand, nullptr},
        {QT_TRANSLATE_NOOP("ProgramReference", "Qt's options"), C::everyCommand,
         QT_TRANSLATE_NOOP("ProgramReference", "They are handed to Qt; a FILE after -- is never one of them."), true},
    };
    app.prose = {
        {QT_TRANSLATE_NOOP("ProgramReference", "Exit status"),
         QT_TRANSLATE_NOOP("ProgramReference", "0 when the window was closed or the files were handed over, 1 when "
                                               "Parlune is already running but does not answer, 2 for a usage "
                                               "error, 128 + N after signal N."),
         {},
         true},
        {"Files",
         nullptr,
         {{"~/.config/Parlune/Parlune.ini", "The settings."},
          {"~/.local/share/Parlune/library.sqlite", "The library of kept tasks and transcriptions."}}},
        {"See also", "parlune-cli(1)", {}},
    };
    return app;
}

} // namespace

const ProgramReference &ProgramReference::commandLineTool()
{
    static const ProgramReference tool = makeCommandLineTool();
    return tool;
}

const ProgramReference &ProgramReference::application()
{
    static const ProgramReference app = makeApplication();
    return app;
}

unsigned ProgramReference::commandBit(QByteArrayView name)
{
    static const QList<QPair<QByteArrayView, Command>> names{
        {"transcribe", transcribe}, {"listen", listen},       {"serve", serve},   {"export", exportFiles},
        {"library", library},       {"languages", languages}, {"models", models}, {"devices", devices}};
    for (const auto &[known, bit] : names) {
        if (known == name)
            return bit;
    }
    return 0;
}

QList<CommandLine::Option> ProgramReference::parserOptions(unsigned command) const
{
    QList<CommandLine::Option> parsed;
    for (const Option &option : options) {
        const bool applies = command == 0 ? option.commands == everyCommand : (option.commands & command) != 0;
        if (applies)
            parsed.append({QString::fromLatin1(option.name), option.letter ? QChar(option.letter) : QChar(),
                           option.argument != nullptr, option.forQt});
    }
    return parsed;
}

QString ProgramReference::spelling(const Option &option)
{
    const QString name = QString::fromLatin1(option.name);
    if (option.forQt)
        return u'-' + name;
    return option.letter ? QStringLiteral("-%1, --%2").arg(QChar(option.letter), name) : QStringLiteral("--") + name;
}
