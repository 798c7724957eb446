// Writes what is made from the programs' option table at build time: their
// man pages and parlune-cli's shell completions.
//
//   make_program_docs man parlune-cli|parlune VERSION DATE OUT
//   make_program_docs completion bash|zsh|fish OUT

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

#include "cli/ManPage.h"
#include "cli/ProgramReference.h"
#include "cli/ShellCompletion.h"
#include "engine/ModelCatalog.h"
#include "export/OutputFormats.h"
#include "model/SourceAudio.h"

namespace {

// Returns the exit status for a wrong command line, so that main can return the call itself; 2
// keeps it apart from the 1 of a failed write.
int usage()
{
    std::fputs("usage: make_program_docs man parlune-cli|parlune VERSION DATE OUT\n"
               "       make_program_docs completion bash|zsh|fish OUT\n",
               stderr);
    return 2;
}

// QSaveFile collects the text in a temporary file and puts it in place of path on commit, so a
// failed write leaves an earlier file as it was.
bool write(const QString &path, const QString &text)
{
    QSaveFile file(path);
    // The order matters: commit comes last and is reached only once opening and writing have
    // succeeded. write() reports failure as a negative count.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        std::fprintf(stderr, "make_program_docs: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

ShellCompletion::KnownValues knownValues()
{
    ShellCompletion::KnownValues values;
    values.formats = OutputFormats::known();
    for (const SourceAudio &language : SourceAudio::languages())
        values.languages.append(language.code);
    for (const CatalogModel &model : ModelCatalog::load().speechModels())
        values.models.append(model.name);
    // These two names are listed by hand, while the values above come from the program's own
    // tables, so a change to the device names has to be repeated here.
    values.engineDevices = {QStringLiteral("auto"), QStringLiteral("cpu")};
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's name is dropped, so "man parlune VERSION DATE OUT" leaves five arguments with
    // OUT at index 4.
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 5 && arguments[0] == QLatin1String("man")) {
        const bool tool = arguments[1] == QLatin1String("parlune-cli");
        if (!tool && arguments[1] != QLatin1String("parlune"))
            return usage();
        const ProgramReference &reference =
            tool ? ProgramReference::commandLineTool() : ProgramReference::application();
        return write(arguments[4], ManPage::render(reference, arguments[2], arguments[3])) ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("completion")) {
        static const QList<QPair<QString, ShellCompletion::Shell>> shells{
            {QStringLiteral("bash"), ShellCompletion::Shell::bash},
            {QStringLiteral("zsh"), ShellCompletion::Shell::zsh},
            {QStringLiteral("fish"), ShellCompletion::Shell::fish}};
        // A shell name that matches no entry ends the loop and falls through to usage().
        for (const auto &[name, shell] : shells) {
            if (arguments[1] == name)
                return write(arguments[2],
                             ShellCompletion::render(ProgramReference::commandLineTool(), knownValues(), shell))
                           ? 0
                           : 1;
        }
    }
    return usage();
}
