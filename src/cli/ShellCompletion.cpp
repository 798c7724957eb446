/*
 * Writes a completion script for bash, zsh or fish from a program's command and option table.
 * Table entries are first grouped by command word; then each shell's renderer picks the options of
 * a command by its bit, spells them out, and adds either known values or file and folder
 * completion. The pieces are pasted into a script template that the shell runs later. Command
 * words and known values are joined with spaces and mostly not escaped, so they must not contain
 * spaces or shell syntax. The result depends on the arguments alone.
 */
#include "ShellCompletion.h"

#include <QRegularExpression>

namespace {

using Option = ProgramReference::Option;
using Values = ProgramReference::Values;

// A command's first word and what follows it: its second words ("library
// list", "library export"), and whether it takes files.
struct CommandWord {
    QString word;
    // Mask tested against an option's commands. optionsOf() gives 0 a meaning of its own, so a
    // command needs a nonzero bit.
    unsigned bit = 0;
    QString summary;
    QStringList subcommands;
    bool takesFiles = false;
    // Set when a two-word entry's arguments start with NAME; the model names are then offered
    // after the subcommand.
    bool takesModels = false;
};

// Merges entries that share a first word, in table order: "library list" and "library export"
// become one "library" with the subcommands list and export.
QList<CommandWord> commandWords(const ProgramReference &reference)
{
    QList<CommandWord> words;
    for (const ProgramReference::CommandEntry &entry : reference.commands) {
        const QStringList parts = QString::fromLatin1(entry.name).split(u' ');
        const QString arguments = QString::fromLatin1(entry.arguments ? entry.arguments : "");
        auto known = std::find_if(words.begin(), words.end(), [&](const CommandWord &w) { return w.word == parts[0]; });
        // The first entry of a word supplies its bit and summary. Later ones add subcommands and
        // flags, so the table's order decides which description the shell shows.
        if (known == words.end()) {
            CommandWord word;
            word.word = parts[0];
            word.bit = ProgramReference::commandBit(parts[0].toLatin1());
            word.summary = QString::fromUtf8(entry.summary);
            words.append(word);
            // append() may move the elements, so the iterator is taken afresh.
            known = words.end() - 1;
        }
        // A second part that starts with a dash is an option written into the entry's name, not a
        // subcommand.
        if (parts.size() > 1 && !parts[1].startsWith(u'-'))
            known->subcommands.append(parts[1]);
        // The flags gather over the entries: one that mentions FILE or .json is enough for the
        // whole command word.
        known->takesFiles = known->takesFiles || arguments.contains(QLatin1String("FILE"))
                            || arguments.contains(QLatin1String(".json"));
        known->takesModels = known->takesModels || (parts.size() > 1 && arguments.startsWith(QLatin1String("NAME")));
    }
    return words;
}

// Bit 0 selects the options marked for every command; any other bit selects each option whose mask
// contains it, shared ones included. The pointers lead into reference.options, so the reference
// must outlive the list.
QList<const Option *> optionsOf(const ProgramReference &reference, unsigned bit)
{
    QList<const Option *> options;
    for (const Option &option : reference.options) {
        if (bit == 0 ? option.commands == ProgramReference::everyCommand : (option.commands & bit) != 0)
            options.append(&option);
    }
    return options;
}

QStringList spellings(const Option &option)
{
    const QString name = QString::fromLatin1(option.name);
    // Qt's own options have a single spelling with one dash. The others get "--name", preceded by
    // "-x" when they have a letter; zshSpec() relies on that count.
    if (option.forQt)
        return {u'-' + name};
    QStringList all;
    if (option.letter)
        all.append(QStringLiteral("-%1").arg(QChar(option.letter)));
    all.append(QStringLiteral("--") + name);
    return all;
}

// An empty list means no words are known in advance. Files and folders land there too, since each
// renderer handles them before calling this.
QStringList valueWords(const Option &option, const ShellCompletion::KnownValues &values)
{
    switch (option.values) {
    case Values::formats: return values.formats;
    case Values::language: return values.languages;
    case Values::model: return values.models;
    case Values::engineDevice: return values.engineDevices;
    default: return {};
    }
}

// The start of an option's text, without what a shell's description cannot hold.
QString brief(const Option &option)
{
    QString text = QString::fromUtf8(option.text);
    static const QRegularExpression stop(QStringLiteral("[;:(]"));
    const qsizetype end = text.indexOf(stop);
    // With no stop character end is -1 and the text stays whole. It also stays whole when the stop
    // comes first, as cutting at 0 would leave nothing. "Write to DIR (default: here)" becomes
    // "Write to DIR".
    if (end > 0)
        text.truncate(end);
    text = text.trimmed();
    // Brackets would close zsh's [description], and quotes or backslashes would upset the quoted
    // string around it.
    text.remove(u'[').remove(u']').remove(u'\'').remove(u'"').remove(u'\\');
    return text;
}

// "parlune-cli" becomes "_parlune_cli", since the name has to work as a shell function.
QString functionName(const ProgramReference &reference)
{
    return u'_' + QString::fromLatin1(reference.program).replace(u'-', u'_');
}

// --- bash -------------------------------------------------------------------

QString bashValueCases(const ProgramReference &reference, const QList<CommandWord> &commands,
                       const ShellCompletion::KnownValues &values)
{
    // Builds the arms of the case on "$command $prev", which runs before the one on the command
    // alone. For a command transcribe with an option -l, --language the pattern is "transcribe
    // -l"|"transcribe --language". Each arm returns, so option names and files are not offered
    // where a value belongs.
    QString cases;
    for (const CommandWord &command : commands) {
        for (const Option *option : optionsOf(reference, command.bit)) {
            // An option without an argument leaves the next word to the ordinary cases.
            if (!option->argument)
                continue;
            QStringList patterns;
            for (const QString &spelling : spellings(*option))
                patterns.append(QStringLiteral("\"%1 %2\"").arg(command.word, spelling));
            QString action;
            switch (option->values) {
            case Values::formats:
                // Formats may be a comma-separated list. With "srt,vt" typed, the helper keeps
                // "srt," as prefix, matches "vt" and offers "srt,vtt".
                action = QStringLiteral("_parlune_cli_list \"%1\"").arg(values.formats.join(u' '));
                break;
            case Values::directory: action = QStringLiteral("_parlune_cli_files -d"); break;
            case Values::file: action = QStringLiteral("_parlune_cli_files -f"); break;
            default: {
                const QStringList words = valueWords(*option, values);
                // Without known words the action is the no-op ":", and the arm still returns with
                // an empty COMPREPLY.
                if (!words.isEmpty())
                    action = QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(words.join(u' '));
                else
                    action = QStringLiteral(":");
            }
            }
            cases += QStringLiteral("        %1) %2; return ;;\n").arg(patterns.join(u'|'), action);
        }
    }
    return cases;
}

QString bashWordCases(const ProgramReference &reference, const QList<CommandWord> &commands,
                      const ShellCompletion::KnownValues &values)
{
    // Builds one arm for each command, reached when no value is being completed. A word that
    // starts with a dash gets the option names, shared ones included, as nothing else adds them
    // once a command is typed.
    QString cases;
    for (const CommandWord &command : commands) {
        QStringList options;
        for (const Option *option : optionsOf(reference, command.bit))
            options += spellings(*option);
        // Bash rejects an empty else branch, so a command with nothing to offer gets the no-op.
        QString positional = QStringLiteral(":");
        if (!command.subcommands.isEmpty()) {
            // The script counts the words between the command and the cursor. After "library
            // export " the count is 1, so the subcommands give way to the model names, or to
            // nothing if the command takes none.
            positional = QStringLiteral("if ((positional == 0)); then COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))")
                             .arg(command.subcommands.join(u' '));
            if (command.takesModels)
                positional +=
                    QStringLiteral("; else COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(values.models.join(u' '));
            positional += QStringLiteral("; fi");
        } else if (command.takesFiles) {
            positional = QStringLiteral("_parlune_cli_files -f");
        }
        cases += QStringLiteral("        %1)\n"
                                "            if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                                "            else %3; fi ;;\n")
                     .arg(command.word, options.join(u' '), positional);
    }
    return cases;
}

QString bash(const ProgramReference &reference, const ShellCompletion::KnownValues &values)
{
    const QList<CommandWord> commands = commandWords(reference);
    QStringList commonOptions, words;
    // Bit 0: before a command is typed, just the options that every command shares are offered.
    for (const Option *option : optionsOf(reference, 0))
        commonOptions += spellings(*option);
    for (const CommandWord &command : commands)
        words.append(command.word);
    const QString program = QString::fromLatin1(reference.program);
    // All values go into one arg() call, so a "%2" inside an inserted text is not replaced in
    // turn. In the template a percent sign followed by a digit is a marker, while "${cur%,*}" is
    // left alone. For "--format=s" bash passes "--format", "=" and "s", so the script takes prev
    // from two words back; with the cursor right after "=", cur is emptied and prev is already
    // "--format".
    return QStringLiteral(
               "# bash completion for %1, made from its option table when it was built.\n"
               "\n"
               "# A comma-separated list: the words after the last comma.\n"
               "_parlune_cli_list()\n"
               "{\n"
               "    local prefix=\"\"\n"
               "    [[ $cur == *,* ]] && prefix=${cur%,*},\n"
               "    COMPREPLY=($(compgen -P \"$prefix\" -W \"$1\" -- \"${cur##*,}\"))\n"
               "}\n"
               "\n"
               "_parlune_cli_files()\n"
               "{\n"
               "    compopt -o filenames 2>/dev/null\n"
               "    COMPREPLY=($(compgen \"$1\" -- \"$cur\"))\n"
               "}\n"
               "\n"
               "%2()\n"
               "{\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
               "    # --name=value: bash splits at the equals sign.\n"
               "    if [[ $cur == = ]]; then\n"
               "        cur=\"\"\n"
               "    elif [[ $prev == = ]]; then\n"
               "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
               "    fi\n"
               "    local command=\"\" positional=0 i\n"
               "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
               "        case ${COMP_WORDS[i]} in\n"
               "            -* | =) ;;\n"
               "            *) if [[ -z $command ]]; then command=${COMP_WORDS[i]}; else ((positional++)); fi ;;\n"
               "        esac\n"
               "    done\n"
               "    COMPREPLY=()\n"
               "    case \"$command $prev\" in\n"
               "%3"
               "    esac\n"
               "    case $command in\n"
               "        \"\")\n"
               "            if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"%4\" -- \"$cur\"))\n"
               "            else COMPREPLY=($(compgen -W \"%5\" -- \"$cur\")); fi ;;\n"
               "%6"
               "    esac\n"
               "}\n"
               "complete -F %2 %1\n")
        .arg(program, functionName(reference), bashValueCases(reference, commands, values), commonOptions.join(u' '),
             words.join(u' '), bashWordCases(reference, commands, values));
}

// --- zsh --------------------------------------------------------------------

QString zshSpec(const Option &option, const ShellCompletion::KnownValues &values)
{
    const QStringList names = spellings(option);
    QString spec;
    // Two spellings give '(-o --output)'{-o,--output}'[...]', where the parentheses stop zsh from
    // offering one after the other was used. Both branches leave a single quote open, which the
    // return closes after the description and value have been added.
    if (names.size() > 1)
        spec = QStringLiteral("'(%1)'{%2}'").arg(names.join(u' '), names.join(u','));
    else
        spec = u'\'' + names.first();
    spec += u'[' + brief(option) + u']';
    if (option.argument) {
        QString action;
        switch (option.values) {
        case Values::formats: action = QStringLiteral("_values -s , format ") + values.formats.join(u' '); break;
        case Values::directory: action = QStringLiteral("_files -/"); break;
        case Values::file: action = QStringLiteral("_files"); break;
        default: {
            const QStringList words = valueWords(option, values);
            // A lone space tells _arguments to show the value's name and offer no matches.
            action = words.isEmpty() ? QStringLiteral(" ") : u'(' + words.join(u' ') + u')';
        }
        }
        // Colons separate the fields here, so the argument's name must not contain one.
        spec += u':' + QString::fromLatin1(option.argument).remove(u'|') + u':' + action;
    }
    return spec + u'\'';
}

QString zsh(const ProgramReference &reference, const ShellCompletion::KnownValues &values)
{
    const QList<CommandWord> commands = commandWords(reference);
    QStringList common, described;
    for (const Option *option : optionsOf(reference, 0))
        common.append(zshSpec(*option, values));
    // _describe splits each entry into word and summary at a colon, and a single quote would end
    // the shell string, so both are taken out of the summary.
    for (const CommandWord &command : commands)
        described.append(
            QStringLiteral("'%1:%2'").arg(command.word, QString(command.summary).remove(u'\'').remove(u':')));
    QString cases;
    for (const CommandWord &command : commands) {
        QStringList specs;
        for (const Option *option : optionsOf(reference, command.bit)) {
            // The shared options already come in through $common; adding them here would list them
            // twice.
            if (option->commands != ProgramReference::everyCommand)
                specs.append(zshSpec(*option, values));
        }
        // Position 1 is the subcommand and '*' covers what follows it. Files are offered just for
        // commands without subcommands.
        if (!command.subcommands.isEmpty()) {
            specs.append(QStringLiteral("'1:action:(%1)'").arg(command.subcommands.join(u' ')));
            if (command.takesModels)
                specs.append(QStringLiteral("'*:model:(%1)'").arg(values.models.join(u' ')));
        } else if (command.takesFiles) {
            specs.append(QStringLiteral("'*:file:_files'"));
        }
        cases +=
            QStringLiteral("        %1) _arguments -s $common %2 && ret=0 ;;\n").arg(command.word, specs.join(u' '));
    }
    // The outer _arguments call settles whether the command or something after it is being
    // completed. The '*::' form narrows $words to the remaining arguments, so $words[1] is the
    // command and the inner call counts positions from there. ret starts at 1 and turns 0 once a
    // call has added matches, which is how zsh learns of success.
    return QStringLiteral("#compdef %1\n"
                          "# zsh completion for %1, made from its option table when it was built.\n"
                          "\n"
                          "%2()\n"
                          "{\n"
                          "    local curcontext=$curcontext state state_descr line ret=1\n"
                          "    typeset -A opt_args\n"
                          "    local -a common=(%3)\n"
                          "    _arguments -C $common '1:command:->command' '*::argument:->argument' && ret=0\n"
                          "    case $state in\n"
                          "    command)\n"
                          "        local -a commands=(%4)\n"
                          "        _describe -t commands command commands && ret=0 ;;\n"
                          "    argument)\n"
                          "        case $words[1] in\n"
                          "%5"
                          "        esac ;;\n"
                          "    esac\n"
                          "    return ret\n"
                          "}\n"
                          "\n"
                          "%2 \"$@\"\n")
        .arg(QString::fromLatin1(reference.program), functionName(reference), common.join(u' '), described.join(u' '),
             cases);
}

// --- fish -------------------------------------------------------------------

QString fishQuoted(QString text)
{
    // Backslashes are doubled first; the other way round, the backslash that escapes a quote would
    // itself be doubled. "it's" becomes 'it\'s'.
    return u'\'' + text.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'")) + u'\'';
}

QString fishOption(const QString &program, const QString &condition, const Option &option,
                   const ShellCompletion::KnownValues &values)
{
    QString line = QStringLiteral("complete -c %1").arg(program);
    // Without a condition the option is offered everywhere, which is how the shared ones are
    // written.
    if (!condition.isEmpty())
        line += QStringLiteral(" -n %1").arg(fishQuoted(condition));
    if (option.letter)
        line += QStringLiteral(" -s %1").arg(QChar(option.letter));
    // In fish -o declares a long option with one dash and -l one with two, matching spellings().
    line += (option.forQt ? QStringLiteral(" -o ") : QStringLiteral(" -l ")) + QString::fromLatin1(option.name);
    if (option.argument) {
        switch (option.values) {
        // -F brings file names back for this option, because the script turns them off for the
        // whole program; -r makes the value mandatory.
        case Values::file: line += QStringLiteral(" -r -F"); break;
        case Values::directory: line += QStringLiteral(" -x -a '(__fish_complete_directories)'"); break;
        default: {
            const QStringList words = valueWords(option, values);
            // -x demands a value and keeps files out, even when no words are known. Formats also
            // come this way, so fish offers single names and not a comma-separated list.
            line += QStringLiteral(" -x");
            if (!words.isEmpty())
                line += QStringLiteral(" -a %1").arg(fishQuoted(words.join(u' ')));
        }
        }
    }
    return line + QStringLiteral(" -d %1\n").arg(fishQuoted(brief(option)));
}

QString fish(const ProgramReference &reference, const ShellCompletion::KnownValues &values)
{
    const QString program = QString::fromLatin1(reference.program);
    const QList<CommandWord> commands = commandWords(reference);
    QStringList words;
    for (const CommandWord &command : commands)
        words.append(command.word);
    // The -f line turns off file completion for the program. Each place that wants files has to
    // ask for them again with -F.
    QString script = QStringLiteral("# fish completion for %1, made from its option table when it was built.\n"
                                    "complete -c %1 -f\n")
                         .arg(program);
    // Holds until one of the command words is on the line, so commands stop being offered after
    // the first.
    const QString noCommand = QStringLiteral("not __fish_seen_subcommand_from ") + words.join(u' ');
    for (const CommandWord &command : commands)
        script += QStringLiteral("complete -c %1 -n %2 -a %3 -d %4\n")
                      .arg(program, fishQuoted(noCommand), command.word, fishQuoted(command.summary));
    for (const Option *option : optionsOf(reference, 0))
        script += fishOption(program, QString(), *option, values);
    for (const CommandWord &command : commands) {
        const QString inCommand = QStringLiteral("__fish_seen_subcommand_from ") + command.word;
        for (const Option *option : optionsOf(reference, command.bit)) {
            // Shared options were written above without a condition, so a second line for each
            // command would repeat them.
            if (option->commands != ProgramReference::everyCommand)
                script += fishOption(program, inCommand, *option, values);
        }
        // Subcommands are offered while the command is there and none of them has been typed yet.
        if (!command.subcommands.isEmpty())
            script += QStringLiteral("complete -c %1 -n %2 -a %3\n")
                          .arg(program,
                               fishQuoted(inCommand + QStringLiteral("; and not __fish_seen_subcommand_from ")
                                          + command.subcommands.join(u' ')),
                               fishQuoted(command.subcommands.join(u' ')));
        // Model names wait for a subcommand, the reverse of the condition above. A command that
        // takes files but no models gets them whether or not it has subcommands, unlike in bash
        // and zsh.
        if (command.takesModels)
            script += QStringLiteral("complete -c %1 -n %2 -a %3\n")
                          .arg(program,
                               fishQuoted(inCommand + QStringLiteral("; and __fish_seen_subcommand_from ")
                                          + command.subcommands.join(u' ')),
                               fishQuoted(values.models.join(u' ')));
        else if (command.takesFiles)
            script += QStringLiteral("complete -c %1 -n %2 -F\n").arg(program, fishQuoted(inCommand));
    }
    return script;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a shell without
// a case. A value outside the enum yields an empty string.
QString ShellCompletion::render(const ProgramReference &reference, const KnownValues &values, Shell shell)
{
    switch (shell) {
    case Shell::bash: return bash(reference, values);
    case Shell::zsh: return zsh(reference, values);
    case Shell::fish: return fish(reference, values);
    }
    return {};
}
