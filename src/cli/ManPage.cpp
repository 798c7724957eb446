#include "ManPage.h"

#include <QStringList>

#include "HelpText.h"

namespace {

QString text(const char *english)
{
    return ManPage::escaped(QString::fromUtf8(english));
}

QString bold(const QString &word)
{
    return QStringLiteral("\\fB") + word + QStringLiteral("\\fR");
}

QString italic(const QString &word)
{
    return QStringLiteral("\\fI") + word + QStringLiteral("\\fR");
}

QString optionTerm(const ProgramReference::Option &option)
{
    const QString name = ManPage::escaped(QString::fromLatin1(option.name));
    QString term;
    if (option.forQt)
        term = bold(QStringLiteral("\\-") + name);
    else if (option.letter)
        term = bold(QStringLiteral("\\-") + QChar(option.letter)) + QStringLiteral(", ")
               + bold(QStringLiteral("\\-\\-") + name);
    else
        term = bold(QStringLiteral("\\-\\-") + name);
    if (option.argument)
        term += u' ' + italic(text(option.argument));
    return term;
}

QString synopsis(const ProgramReference &reference)
{
    const QString program = text(reference.program);
    QString roff = QStringLiteral(".SH SYNOPSIS\n");
    if (reference.commands.isEmpty())
        return roff + QStringLiteral(".B %1\n%2\n").arg(program, text(reference.usage));
    QStringList lines;
    for (const ProgramReference::CommandEntry &command : reference.commands) {
        QString line = QStringLiteral(".B \"%1 %2\"\n").arg(program, text(command.name));
        if (command.arguments)
            line += text(command.arguments) + u'\n';
        lines.append(line);
    }
    return roff + lines.join(QStringLiteral(".br\n"));
}

QString options(const ProgramReference &reference)
{
    QString roff = QStringLiteral(".SH OPTIONS\n");
    const QList<HelpText::SectionOptions> sections = HelpText::sectionOptions(reference);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const ProgramReference::OptionSection &section = reference.sections.at(i);
        roff += QStringLiteral(".SS \"%1\"\n").arg(text(section.title));
        if (!sections.at(i).shownAbove.isEmpty()) {
            QStringList names;
            for (const ProgramReference::Option *option : sections.at(i).shownAbove)
                names.append(bold(ManPage::escaped(HelpText::shortSpelling(*option))));
            const QString last = names.takeLast();
            roff +=
                QStringLiteral("Also %1, as above.\n")
                    .arg(names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
        }
        for (const ProgramReference::Option *option : sections.at(i).shownHere) {
            QString description = ManPage::escaped(HelpText::optionText(*option));
            description[0] = description[0].toUpper();
            if (!description.endsWith(u'.'))
                description += u'.';
            roff += QStringLiteral(".TP\n%1\n%2\n").arg(optionTerm(*option), description);
        }
        if (section.note)
            roff += QStringLiteral(".PP\n%1\n").arg(text(section.note));
    }
    return roff;
}

QString prose(const ProgramReference::Prose &prose)
{
    QString roff = QStringLiteral(".SH \"%1\"\n").arg(text(prose.title).toUpper());
    if (prose.text)
        roff += text(prose.text) + u'\n';
    for (const ProgramReference::Prose::Item &item : prose.items)
        roff += QStringLiteral(".TP\n.B %1\n%2\n").arg(text(item.term), text(item.text));
    return roff;
}

} // namespace

QString ManPage::escaped(const QString &text)
{
    QString roff;
    for (const QChar c : text) {
        if (c == u'\\')
            roff += QStringLiteral("\\e");
        else if (c == u'-')
            roff += QStringLiteral("\\-");
        else
            roff += c;
    }
    if (roff.startsWith(u'.') || roff.startsWith(u'\''))
        roff.prepend(QStringLiteral("\\&"));
    return roff;
}

QString ManPage::render(const ProgramReference &reference, const QString &version, const QString &date)
{
    const QString program = QString::fromLatin1(reference.program);
    QString roff = QStringLiteral(".TH %1 1 %2 \"Parlune %3\" \"User Commands\"\n")
                       .arg(escaped(program.toUpper()), date, escaped(version));
    roff += QStringLiteral(".SH NAME\n%1 \\- %2\n").arg(escaped(program), text(reference.summary));
    roff += synopsis(reference);
    roff += QStringLiteral(".SH DESCRIPTION\n%1\n").arg(text(reference.description));
    if (!reference.commands.isEmpty()) {
        roff += QStringLiteral(".SH COMMANDS\n");
        for (const ProgramReference::CommandEntry &command : reference.commands)
            roff += QStringLiteral(".TP\n.B \"%1\"\n%2\n").arg(text(command.name), text(command.description));
    }
    roff += options(reference);
    for (const ProgramReference::Prose &section : reference.prose)
        roff += prose(section);
    return roff;
}
