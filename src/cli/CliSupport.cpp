#include "CliSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "model/NativePath.h"

namespace {

bool g_liveLineShown = false;
bool g_quiet = false;
int g_resultsFd = STDOUT_FILENO;
QString g_resultError;

void writeStderr(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int characterWidth(char32_t c)
{
    const int width = ::wcwidth(wchar_t(c));
    if (width >= 0)
        return width;
    // Unknown to the C library's tables (or a C locale): one column, as
    // terminals draw most such characters.
    return c < 0x20 ? 0 : 1;
}

} // namespace

namespace CliSupport {

QString terminalSafe(const QString &text)
{
    const auto isControl = [](QChar c) { return c.category() == QChar::Other_Control; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\t': out += QStringLiteral("\\t"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            if (isControl(c))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

void printError(const QString &subject, const QString &message)
{
    clearLiveLine();
    writeStderr(QStringLiteral("parlune-cli: %1: %2\n").arg(terminalSafe(subject), terminalSafe(message)).toUtf8());
}

void printNote(const QString &subject, const QString &message)
{
    if (!g_quiet)
        printError(subject, message);
}

void printError(const QString &message)
{
    clearLiveLine();
    writeStderr(QStringLiteral("parlune-cli: %1\n").arg(terminalSafe(message)).toUtf8());
}

int usageError(const QString &message)
{
    printError(message);
    writeStderr("Try 'parlune-cli --help' for more information.\n");
    return exitUsage;
}

void setQuiet(bool quiet)
{
    g_quiet = quiet;
}

bool isQuiet()
{
    return g_quiet;
}

void reserveStandardOutput(bool verbose)
{
    std::fflush(stdout);
    const int results = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (results < 0)
        return; // standard output is closed: results fail when written
    const int elsewhere = verbose ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (elsewhere < 0 || ::dup2(elsewhere, STDOUT_FILENO) < 0) {
        ::close(results);
        if (elsewhere >= 0)
            ::close(elsewhere);
        return;
    }
    ::close(elsewhere);
    g_resultsFd = results;
}

bool writeResult(const QByteArray &bytes)
{
    if (!g_resultError.isEmpty())
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(g_resultsFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            g_resultError = QString::fromLocal8Bit(std::strerror(written < 0 ? errno : EIO));
            return false;
        }
        done += written;
    }
    return true;
}

QString resultError()
{
    return g_resultError;
}

std::optional<QByteArray> readFile(const QByteArray &path, QString *error)
{
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(NativePath::absolute(path).constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes;
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length > 0) {
                bytes.append(buffer, length);
            } else if (length == 0) {
                break;
            } else if (errno != EINTR) {
                failure = errno;
                break;
            }
        }
        if (!standardInput)
            ::close(fd);
    }
    if (failure == 0)
        return bytes;
    *error = QString::fromLocal8Bit(std::strerror(failure));
    return std::nullopt;
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

int displayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += characterWidth(c);
    return width;
}

QString fitLine(const QString &name, const QString &detail, int width)
{
    const QString gap = QStringLiteral("  ");
    const int room = width - displayWidth(gap + detail);
    if (displayWidth(name) <= room)
        return name + gap + detail;
    const QString ellipsis = QStringLiteral("…");
    // A name cut to a few characters says nothing.
    if (room < 5)
        return detail;
    // Keep the name's start and its end (where the extension is), each about
    // half of what is left, taken whole characters at a time.
    const QList<uint> characters = name.toUcs4();
    const int half = (room - displayWidth(ellipsis)) / 2;
    QString head, tail;
    int headWidth = 0, tailWidth = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const int w = characterWidth(characters[i]);
        if (headWidth + w > room - displayWidth(ellipsis) - half)
            break;
        head += QString::fromUcs4(reinterpret_cast<const char32_t *>(&characters[i]), 1);
        headWidth += w;
    }
    for (qsizetype i = characters.size() - 1; i >= 0; --i) {
        const int w = characterWidth(characters[i]);
        if (tailWidth + w > half)
            break;
        tail.prepend(QString::fromUcs4(reinterpret_cast<const char32_t *>(&characters[i]), 1));
        tailWidth += w;
    }
    return head + ellipsis + tail + gap + detail;
}

void showLiveLine(const QString &line)
{
    if (g_quiet)
        return;
    writeStderr("\r\033[K" + terminalSafe(line).toUtf8());
    g_liveLineShown = true;
}

void clearLiveLine()
{
    if (g_liveLineShown) {
        writeStderr("\r\033[K");
        g_liveLineShown = false;
    }
}

int report(const OutputPlan::Problem &problem)
{
    if (problem.kind == OutputPlan::Problem::Kind::names)
        return usageError(problem.subject.isEmpty() ? problem.message
                                                    : problem.subject + QLatin1String(": ") + problem.message);
    printError(problem.subject, problem.message);
    return exitFailure;
}

std::optional<QString> writeToStandardOutput(const OutputFormats &formats, const Transcription &transcription,
                                             const QString &baseName)
{
    const std::variant<QByteArray, QString> content = formats.firstFormatBytes(transcription, baseName);
    if (const auto *reason = std::get_if<QString>(&content))
        return *reason;
    if (writeResult(std::get<QByteArray>(content)))
        return std::nullopt;
    return QCoreApplication::translate("OutputFormats", "standard output could not be written: %1").arg(resultError());
}

} // namespace CliSupport
