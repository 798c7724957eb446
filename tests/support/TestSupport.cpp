#include "TestSupport.h"

#include "FixtureCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstring>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

namespace {

QMutex g_logMutex;
QList<LogCapture::Line> g_logLines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.append({type, QString::fromUtf8(context.category ? context.category : "default"), message});
}

} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.clear();
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previousHandler);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
}

int LogCapture::count(const QString &category, QtMsgType type, const QString &textStart) const
{
    int n = 0;
    for (const Line &line : lines()) {
        if (line.category == category && line.type == type && line.text.startsWith(textStart))
            ++n;
    }
    return n;
}

bool LogCapture::contains(const QString &category, QtMsgType type, const QString &textStart) const
{
    return count(category, type, textStart) > 0;
}

QString LogCapture::dump() const
{
    QString out;
    for (const Line &line : lines())
        out += line.category + u' ' + QString::number(int(line.type)) + QLatin1String(": ") + line.text + u'\n';
    return out;
}

Segment segment(std::int64_t index, std::int64_t start, std::int64_t end, const QString &text)
{
    Segment s;
    s.index = index;
    s.id = index;
    s.startTime = start;
    s.endTime = end;
    s.text = text;
    return s;
}

Transcription transcription(QList<Segment> segments, const QString &fileName)
{
    return Transcription{QUuid::createUuid(),       fileName,     std::move(segments),
                         SourceAudio::autoDetect(), std::nullopt, std::nullopt};
}

TranscriptionTask task(const QString &name, TranscriptionTask::State state)
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
    task.fileType = TranscriptionTask::FileType::forFileName(name);
    task.state = std::move(state);
    return task;
}

QString testDataFile(const QString &name)
{
    const QString path = QDir(QStringLiteral(PARLUNE_TESTDATA_DIR)).filePath(name);
    return QFileInfo::exists(path) ? QFileInfo(path).absoluteFilePath() : QString();
}

std::optional<QString> sileroModel()
{
    const QString path = testDataFile(QStringLiteral("ggml-silero-v5.1.2.bin"));
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QString generatedModel(const QString &name)
{
    return QDir(QStringLiteral(PARLUNE_TEST_MODEL_DIR)).filePath(name);
}

bool waitFor(const std::function<bool()> &predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool signalChild(const QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    return process.state() == QProcess::Running && pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

namespace {

bool runProcess(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " " << qPrintable(arguments.join(u' '))
                      << " failed: " << process.readAllStandardError().constData()
                      << process.readAllStandardOutput().constData();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    if (!output && FixtureCache::keeps(program))
        return FixtureCache::shared().run(program, arguments, [&] { return runProcess(program, arguments, nullptr); });
    return runProcess(program, arguments, output);
}

std::vector<float> decodeToSamples(const QString &path)
{
    QByteArray raw;
    if (!runTool(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-ar"),
                  QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("f32le"), QStringLiteral("-")},
                 &raw))
        return {};
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    file.write(bytes);
}

void limitFileSize()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

void dropToNobody()
{
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(99);
}

} // namespace TestSupport
