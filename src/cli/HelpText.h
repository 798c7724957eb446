#pragma once

#include <QString>

#include "ProgramReference.h"

// A program's --help, made from its reference: usage, commands, each
// heading's options (an option shown under an earlier heading is named
// there again, "as above"), then the prose the help carries.
namespace HelpText {

// How the reference's English texts are shown; null shows them as written.
using Translate = QString (*)(const char *text);

QString render(const ProgramReference &reference, Translate translate = nullptr);

// The options a heading lists: those of its commands, the common ones only
// under the heading of every command, Qt's only under a heading of Qt's.
bool belongsTo(const ProgramReference::Option &option, const ProgramReference::OptionSection &section);

// What a heading shows: the options met under an earlier heading (named
// again only) and those it shows first, in the table's order.
struct SectionOptions {
    QList<const ProgramReference::Option *> shownAbove;
    QList<const ProgramReference::Option *> shownHere;
};
QList<SectionOptions> sectionOptions(const ProgramReference &reference);

// "-l", or "--vad-model" where there is no letter: how "as above" names an option.
QString shortSpelling(const ProgramReference::Option &option);

// The text of an option with its default, as both --help and the man page say it.
QString optionText(const ProgramReference::Option &option, Translate translate = nullptr);

} // namespace HelpText
