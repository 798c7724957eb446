#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <unistd.h>

#include "cli/CliProgram.h"
#include "cli/ProgramReference.h"
#include "support/TestSupport.h"

namespace {

struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program's reading of its arguments in this process, with standard
// output and error caught in files: usage errors, --help and --version end
// before anything is set up. parlune-cli's own tests start the program itself.
Outcome runHere(const QStringList &arguments)
{
    QTemporaryFile out, err;
    if (!out.open() || !err.open())
        return {};
    std::vector<QByteArray> words{QByteArrayLiteral("parlune-cli")};
    for (const QString &argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(out.handle(), STDOUT_FILENO);
    ::dup2(err.handle(), STDERR_FILENO);
    const int status = CliProgram::run(int(words.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    return {status, QString::fromUtf8(TestSupport::readFile(out.fileName())),
            QString::fromUtf8(TestSupport::readFile(err.fileName()))};
}

QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(CliProgramTest, usageErrorsExitWithTwoAndPointToHelp)
{
    for (const char *line : {
             "",
             "transcribe",
             "dance",
             "transcribe --bogus a.wav",
             "transcribe -f docx a.wav",
             "transcribe -l xx a.wav",
             "transcribe -t zero a.wav",
             "transcribe --no-vad --vad-model v.bin a.wav",
             "export",
             "languages extra",
             "transcribe -o - -f txt,srt a.wav",
             "export -o- -fjson,pdf t.json",
             "transcribe - -",
             "transcribe - --files-from -",
             "transcribe --skip-existing -o - a.wav",
             "transcribe --shard 0/2 a.wav",
             "transcribe --shard=3/2 a.wav",
             "transcribe --shard two a.wav",
             "transcribe --max-line-length 0 a.wav",
             "transcribe --name a/b -",
             "transcribe -v -q a.wav",
             "transcribe --no-vad=yes a.wav",
             "transcribe a.wav -l",
             // Qt's own options are nobody's here.
             "transcribe -platform offscreen a.wav",
             "-reverse languages",
             "transcribe -qwindowtitle x a.wav",
             "languages -style fusion",
             "export --platform=minimal t.json",
         }) {
        const Outcome outcome = runHere(words(line));
        EXPECT_EQ(outcome.status, 2) << line;
        EXPECT_TRUE(outcome.out.isEmpty()) << line;
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("parlune-cli: "))) << qPrintable(outcome.err);
        EXPECT_TRUE(outcome.err.endsWith(QStringLiteral("Try 'parlune-cli --help' for more information.\n")))
            << qPrintable(outcome.err);
    }
    for (const char *option : {"-platform", "-reverse", "-qwindowtitle", "-style", "--platform"}) {
        const Outcome outcome =
            runHere({QStringLiteral("languages"), QString::fromLatin1(option), QStringLiteral("x")});
        EXPECT_TRUE(
            outcome.err.startsWith(QStringLiteral("parlune-cli: unknown option '%1'").arg(QString::fromLatin1(option))))
            << qPrintable(outcome.err);
    }
}

TEST(CliProgramTest, helpAndVersionAnswerAnywhereBeforeTheEndOfOptions)
{
    for (const char *line :
         {"-V", "--version", "-q -V", "transcribe missing.wav -V", "export -qV", "languages --version"}) {
        const Outcome outcome = runHere(words(line));
        EXPECT_EQ(outcome.status, 0) << line;
        EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("parlune-cli " PARLUNE_VERSION))) << qPrintable(outcome.out);
    }
    for (const char *line : {"--help", "-h transcribe", "transcribe a.wav -h", "export --help"}) {
        const Outcome outcome = runHere(words(line));
        EXPECT_EQ(outcome.status, 0) << line;
        EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("Usage: parlune-cli"))) << qPrintable(outcome.out);
        EXPECT_TRUE(outcome.out.contains(QStringLiteral("default: auto"))) << "the language without -l";
    }
}

// --help and the man page are made from the table the parser reads: every
// option any command takes, by its long name and its letter, is in both, and
// the defaults they state are the ones the tool applies.
TEST(CliProgramTest, everyOptionTheParserKnowsIsInTheHelpAndTheManPage)
{
    const Outcome help = runHere({QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0);
    const QString manPage = QString::fromUtf8(TestSupport::readFile(QStringLiteral(PARLUNE_DOCS_DIR "/parlune-cli.1")));
    ASSERT_FALSE(manPage.isEmpty());
    const ProgramReference &reference = ProgramReference::commandLineTool();
    int checked = 0;
    for (const char *command :
         {"", "transcribe", "listen", "serve", "export", "library", "languages", "models", "devices"}) {
        for (const CommandLine::Option &option : reference.parserOptions(ProgramReference::commandBit(command))) {
            const QString name = QStringLiteral("--") + option.name;
            EXPECT_TRUE(help.out.contains(name + u' ') || help.out.contains(name + u'\n')) << qPrintable(name);
            EXPECT_TRUE(manPage.contains(QStringLiteral("\\fB\\-\\-")
                                         + QString(option.name).replace(u'-', QLatin1String("\\-"))
                                         + QStringLiteral("\\fR")))
                << qPrintable(name);
            if (!option.letter.isNull()) {
                EXPECT_TRUE(help.out.contains(QStringLiteral("-%1, %2").arg(option.letter, name))) << qPrintable(name);
                EXPECT_TRUE(manPage.contains(QStringLiteral("\\fB\\-%1\\fR, \\fB\\-\\-").arg(option.letter)))
                    << qPrintable(name);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    for (const char *stated : {"-l, --language LANG", "(default: auto)", "(default: txt)", "-v, --verbose",
                               "-V, --version", "-m, --model NAME|FILE"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(stated))) << stated;
    EXPECT_FALSE(manPage.contains(QStringLiteral("last chosen")));
    EXPECT_TRUE(manPage.startsWith(QStringLiteral(".TH PARLUNE\\-CLI 1 20"))) << "a date mandoc reads";
}

// Each command reads what it uses: a bad value reaches the command's own
// check instead of ending as an unknown option.
TEST(CliProgramTest, eachCommandTakesTheOptionsItReads)
{
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"listen -f srt --max-line-length 0", "--max-line-length needs a number from 1 to 10000"},
        {"export -f srt --max-line-length 0 t.json", "--max-line-length needs a number from 1 to 10000"},
        {"library export --max-line-length 0 x", "--max-line-length needs a number from 1 to 10000"},
        {"transcribe --shard 0/1 a.wav", "--shard needs I/N"},
        {"listen -t 0", "--threads needs a number from 1 to 256"},
        {"serve --max-queue 0", "--max-queue"},
    };
    for (const auto &c : cases) {
        const Outcome outcome = runHere(words(c.line));
        EXPECT_EQ(outcome.status, 2) << c.line;
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("parlune-cli: ") + QString::fromUtf8(c.error)))
            << c.line << ": " << qPrintable(outcome.err);
    }
}

// The table's commands are the ones the tool runs: each, asked with an
// option it lacks, is refused by the option rather than as an unknown command.
TEST(CliProgramTest, theTablesCommandsAreTheToolsCommands)
{
    for (const ProgramReference::CommandEntry &command : ProgramReference::commandLineTool().commands) {
        const QString word = QString::fromLatin1(command.name).section(u' ', 0, 0);
        EXPECT_NE(ProgramReference::commandBit(word.toLatin1()), 0u) << qPrintable(word);
        const Outcome outcome = runHere({word, QStringLiteral("--no-such-option")});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("parlune-cli: unknown option '--no-such-option'")))
            << qPrintable(outcome.err);
    }
}
