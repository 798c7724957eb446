#pragma once

#include <QString>
#include <QStringList>

#include "ProgramReference.h"

// The shell completions of a program, made from its reference: its commands,
// each command's options, and the values an option takes where they are
// known in advance (formats, languages, model names); files and folders
// where an option names one.
namespace ShellCompletion {

struct KnownValues {
    QStringList formats;
    QStringList languages; // codes, auto first
    QStringList models; // the catalogue's names
    QStringList engineDevices; // auto, cpu
};

enum class Shell {
    bash,
    zsh,
    fish
};

QString render(const ProgramReference &reference, const KnownValues &values, Shell shell);

} // namespace ShellCompletion
