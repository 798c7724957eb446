#pragma once

#include <QByteArrayView>
#include <QList>

#include "CommandLine.h"

// What a program's command line takes and what its manual says, kept once:
// the parser's options, --help (HelpText), the man page (ManPage) and the
// shell completions (ShellCompletion) are all made from it. The texts are
// English; the application's are translated (context "ProgramReference")
// where they are shown.
struct ProgramReference {
    // The commands an option belongs to, as bits; the application has none.
    enum Command : unsigned {
        transcribe = 1,
        listen = 2,
        serve = 4,
        exportFiles = 8,
        library = 16,
        languages = 32,
        models = 64,
        devices = 128,
        everyCommand = 255,
    };

    // What an option's value is, for the completions.
    enum class Values {
        none,
        text,
        number,
        file,
        directory,
        formats,
        language,
        model,
        engineDevice,
        input
    };

    struct Option {
        const char *name = nullptr; // the long name, without dashes
        char letter = 0; // the short one; 0 for none
        const char *argument = nullptr; // what the value is called; null for a flag
        const char *text = nullptr;
        const char *defaultText = nullptr; // null where nothing is taken without it
        unsigned commands = everyCommand;
        Values values = Values::none;
        bool forQt = false; // one of Qt's: "-name" whole, handed to Qt
    };

    struct CommandEntry {
        const char *name = nullptr; // "transcribe", "library export"
        const char *arguments = nullptr; // "[OPTIONS] FILE..."
        const char *summary = nullptr; // a line or two for --help
        const char *description = nullptr; // the man page's paragraph
    };

    // The options of some commands under one heading; a note may follow them.
    struct OptionSection {
        const char *title = nullptr;
        unsigned commands = everyCommand;
        const char *note = nullptr;
        bool forQt = false; // the heading of Qt's options
    };

    // A heading of prose: a paragraph, or terms each with its text.
    struct Prose {
        struct Item {
            const char *term = nullptr;
            const char *text = nullptr;
        };
        const char *title = nullptr;
        const char *text = nullptr;
        QList<Item> items;
        bool inHelp = false; // --help shows it too, not only the man page
    };

    const char *program = nullptr;
    const char *usage = nullptr; // after the program's name
    const char *summary = nullptr; // the man page's NAME line
    const char *description = nullptr;
    QList<CommandEntry> commands;
    QList<Option> options;
    QList<OptionSection> sections;
    QList<Prose> prose;

    static const ProgramReference &commandLineTool();
    static const ProgramReference &application();

    // The bit of a command named on the command line; 0 for none or an unknown one.
    static unsigned commandBit(QByteArrayView name);
    // What the parser reads for that command (0: no command, the common options only).
    QList<CommandLine::Option> parserOptions(unsigned command) const;
    // "-l, --language" or "--no-vad" or "-platform".
    static QString spelling(const Option &option);
};
