/*
 * Turns a program's reference tables into the text of --help, with prose and descriptions wrapped
 * to a fixed width. Options are first sorted under the headings by their command masks; usage,
 * commands, headings and closing prose are then written in that order. An option is described in
 * full under the first heading it fits and only named under later ones, so the order of the
 * reference's sections decides where it appears. No state is kept between calls.
 */
#include "HelpText.h"

#include <QSet>
#include <QStringList>

namespace {

// A line may hold exactly this many characters; the option texts, which begin after 29 of them,
// get the remaining 50.
constexpr qsizetype lineWidth = 79;
constexpr qsizetype optionColumn = 29;
constexpr qsizetype commandColumn = 36;
// Between words that stay on one line, such as "(default: txt)".
constexpr QChar noBreak = QChar(0x00a0);

QString shown(const char *text, HelpText::Translate translate)
{
    return translate ? translate(text) : QString::fromUtf8(text);
}

// Words filled into lines of the help's width, each line after the first
// indented by `indent`; the first one starts at `start`.
QString filled(const QString &text, qsizetype indent, qsizetype start)
{
    QString result;
    qsizetype column = start;
    // Only plain spaces separate words, so a no-break space stays inside its word. Runs of spaces
    // collapse into one.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!result.isEmpty()) {
            // The 1 is the space before the word. A word is never cut: one longer than the line
            // stands on a line of its own and sticks out.
            if (column + 1 + word.size() > lineWidth) {
                result += u'\n' + QString(indent, u' ');
                column = indent;
            } else {
                result += u' ';
                ++column;
            }
        }
        result += word;
        column += word.size();
    }
    // Done last, when the lines are settled. Both spaces are one character wide, so the counted
    // columns stay right.
    return result.replace(noBreak, u' ');
}

// A term in the left column and its text beside it, or below it where the
// term reaches into the text's column.
QString termLine(const QString &term, const QString &text, qsizetype column)
{
    QString line = term;
    // At least one space must part term and text: with column 29 a term of 28 characters still
    // shares its line, and one of 29 pushes the text below.
    if (line.size() + 1 > column)
        line += u'\n' + QString(column, u' ');
    else
        line += QString(column - line.size(), u' ');
    return line + filled(text, column, column) + u'\n';
}

QString optionTerm(const ProgramReference::Option &option)
{
    QString term = QStringLiteral("  ");
    // Without a letter, four spaces take the place of "-x, ", so that the long names stand under
    // each other.
    if (option.forQt)
        term += u'-' + QString::fromLatin1(option.name);
    else
        term += (option.letter ? QStringLiteral("-%1, ").arg(QChar(option.letter)) : QStringLiteral("    "))
                + QStringLiteral("--") + QString::fromLatin1(option.name);
    if (option.argument)
        term += u' ' + QString::fromLatin1(option.argument);
    return term;
}

QString joinedAsList(const QStringList &names)
{
    // No names give an empty text and one name stands alone; three give "a, b and c".
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

bool HelpText::belongsTo(const ProgramReference::Option &option, const ProgramReference::OptionSection &section)
{
    if (option.forQt != section.forQt)
        return false;
    // The value for all commands is settled by equality first, so the bit test below compares only
    // sets of particular commands. There one shared bit is enough: an option for commands 0b011
    // fits a section for 0b010 but not one for 0b100.
    if (option.commands == ProgramReference::everyCommand)
        return section.commands == ProgramReference::everyCommand;
    return section.commands != ProgramReference::everyCommand && (option.commands & section.commands) != 0;
}

QList<HelpText::SectionOptions> HelpText::sectionOptions(const ProgramReference &reference)
{
    QList<SectionOptions> sections;
    // Options are told apart by their address in the reference's table, and the result points
    // there too: it is valid only while the reference lives unchanged.
    QSet<const ProgramReference::Option *> shownBefore;
    for (const ProgramReference::OptionSection &section : reference.sections) {
        SectionOptions options;
        for (const ProgramReference::Option &option : reference.options) {
            if (!belongsTo(option, section))
                continue;
            (shownBefore.contains(&option) ? options.shownAbove : options.shownHere).append(&option);
        }
        for (const ProgramReference::Option *option : std::as_const(options.shownHere))
            shownBefore.insert(option);
        // Appended even when both lists are empty, because render() pairs these entries with the
        // reference's sections by index.
        sections.append(options);
    }
    return sections;
}

QString HelpText::shortSpelling(const ProgramReference::Option &option)
{
    if (option.letter)
        return QStringLiteral("-%1").arg(QChar(option.letter));
    return (option.forQt ? QStringLiteral("-") : QStringLiteral("--")) + QString::fromLatin1(option.name);
}

QString HelpText::optionText(const ProgramReference::Option &option, Translate translate)
{
    QString text = shown(option.text, translate);
    // The space after the colon is made unbreakable before the default is put in, so a colon
    // within the default itself is left alone. The no-break space is still in the returned text;
    // filled() is what turns it back into a plain one.
    if (option.defaultText)
        text += u' '
                + shown("(default: %1)", translate)
                      .replace(QLatin1String(": "), QStringLiteral(":") + noBreak)
                      .arg(shown(option.defaultText, translate));
    return text;
}

QString HelpText::render(const ProgramReference &reference, Translate translate)
{
    QString help = shown("Usage:", translate) + u' ' + QString::fromLatin1(reference.program) + u' '
                   + shown(reference.usage, translate) + QStringLiteral("\n\n")
                   + filled(shown(reference.description, translate), 0, 0) + QStringLiteral("\n\n");
    if (!reference.commands.isEmpty()) {
        help += shown("Commands:", translate) + u'\n';
        for (const ProgramReference::CommandEntry &command : reference.commands) {
            QString term = QStringLiteral("  ") + QString::fromLatin1(command.name);
            if (command.arguments)
                term += u' ' + QString::fromLatin1(command.arguments);
            help += termLine(term, shown(command.summary, translate), commandColumn);
        }
        help += u'\n';
    }
    const QList<SectionOptions> sections = sectionOptions(reference);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const ProgramReference::OptionSection &section = reference.sections.at(i);
        QStringList above;
        for (const ProgramReference::Option *option : sections.at(i).shownAbove)
            above.append(shortSpelling(*option));
        QString heading = shown(section.title, translate) + u':';
        // With earlier options -l and -m, the heading ends in "-l and -m as above, and" when new
        // options follow, and in "as above." when none do.
        if (!above.isEmpty())
            heading += u' ' + joinedAsList(above) + u' '
                       + shown(sections.at(i).shownHere.isEmpty() ? "as above." : "as above, and", translate);
        help += filled(heading, 0, 0) + u'\n';
        for (const ProgramReference::Option *option : sections.at(i).shownHere)
            help += termLine(optionTerm(*option), optionText(*option, translate), optionColumn);
        if (section.note)
            help += filled(shown(section.note, translate), 0, 0) + u'\n';
        help += u'\n';
    }
    // Each block so far ends in a blank line, also when there are no headings. Prose paragraphs
    // bring their own blank line in front, so one newline has to go.
    help.chop(1); // the blank line after the last heading's options
    for (const ProgramReference::Prose &prose : reference.prose) {
        if (prose.inHelp)
            help += u'\n'
                    + filled(shown(prose.title, translate) + QStringLiteral(": ") + shown(prose.text, translate), 0, 0)
                    + u'\n';
    }
    return help;
}
