#include "LiveRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <csignal>

#include "WhisperContext.h"
#include "model/Log.h"
#include "model/PostedCall.h"

namespace {

QString markerPath(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String(".unfinished"));
}

// A tenth of a second of samples between level reports.
constexpr std::int64_t levelReportSamples = AudioCapture::sampleRate / 10;

} // namespace

LiveRecording::LiveRecording(std::shared_ptr<WhisperContext> context, SourceAudio sourceAudio, QObject *parent)
    : QObject(parent),
      m_context(std::move(context)),
      m_sourceAudio(std::move(sourceAudio))
{
    qRegisterMetaType<LiveRecording::Outcome>();
}

LiveRecording::~LiveRecording()
{
    if (m_opener.joinable())
        m_opener.join();
    // The capture first: nothing feeds the transcriber or the file after it.
    m_capture.reset();
    m_transcriber.reset();
    if (m_recorder) {
        QString ignored;
        m_recorder->finish(&ignored);
    }
}

QString LiveRecording::fileNameFor(const QDateTime &time)
{
    return QStringLiteral("Recording %1.flac").arg(time.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

bool LiveRecording::start(const QByteArray &input, const QString &folder, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = tr("The recordings folder could not be made.");
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    QString path = QDir(folder).filePath(fileNameFor(now));
    // Two recordings in one second: the second gets a number.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path =
            QDir(folder).filePath(fileNameFor(now).replace(QLatin1String(".flac"), QStringLiteral(" %1.flac").arg(n)));
    return startAt(input, path, error);
}

bool LiveRecording::startAt(const QByteArray &input, const QString &path, QString *error)
{
    if (m_capture || m_transcriber)
        return false;
    m_recorder = FlacRecorder::create(path, error);
    if (!m_recorder)
        return false;
    m_path = path;
    m_startedAt = QDateTime::currentDateTime();
    QFile marker(markerPath(path));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    marker.close();

    LiveTranscriber::Reports reports;
    reports.lines = [this](const LiveTranscriber::Lines &lines) {
        postCall(this, [this, lines] {
            m_committed.append(lines.committed);
            Q_EMIT linesChanged(lines.committed, lines.heard, lines.behind);
        });
    };
    reports.done = [this](const LiveTranscriber::Result &result) { transcriberDone(result); };
    m_transcriber = std::make_unique<LiveTranscriber>(m_context, m_sourceAudio, std::move(reports));

    m_capture = std::make_unique<AudioCapture>(AudioCapture::Handlers{
        [this](std::span<const float> samples) { takeSamples(samples); },
        [this](const QString &reason) { postCall(this, [this, reason] { inputEnded(reason); }); }});
    m_opening = true;
    AudioCapture *capture = m_capture.get();
    m_opener = std::jthread([this, capture, input] {
        m_openFailed = !capture->start(input, &m_openError);
        postCall(this, [this] { captureOpened(); });
    });
    return true;
}

void LiveRecording::captureOpened()
{
    // stopNow() may have taken the answer already.
    if (!m_opening)
        return;
    if (!takeOpening()) {
        Q_EMIT finished(Outcome{m_path, 0, m_startedAt, {}, m_openError});
        return;
    }
    Q_EMIT captureStarted();
    if (m_stopWhenOpen)
        stop();
}

// Joins the opener and acts on its answer; false when the input did not
// open, and then nothing of the start is left but the path.
bool LiveRecording::takeOpening()
{
    m_opener.join();
    m_opening = false;
    if (m_openFailed) {
        undoStart();
        return false;
    }
    qCInfo(lcMain, "Recording started");
    if (m_paused)
        m_capture->setPaused(true);
    return true;
}

void LiveRecording::undoStart()
{
    m_capture.reset();
    m_transcriber.reset();
    QString ignored;
    m_recorder->finish(&ignored);
    m_recorder.reset();
    QFile::remove(m_path);
    QFile::remove(markerPath(m_path));
}

void LiveRecording::takeSamples(std::span<const float> samples)
{
    if (m_writeFailed)
        return;
    QString error;
    if (!m_recorder->append(samples, &error)) {
        // What was written stays readable; nothing more goes to the file or
        // the transcription, so both end at the same sample.
        m_writeFailed = true;
        postCall(this,
                 [this, error] { endCapture(error + QLatin1Char(' ') + tr("The recording up to here is kept.")); });
        return;
    }
    m_transcriber->push(samples);
    m_recordedSamples += std::int64_t(samples.size());
    for (const float sample : samples)
        m_levelSum += double(sample) * sample;
    m_levelCount += std::int64_t(samples.size());
    if (m_levelCount >= levelReportSamples) {
        const double level = std::sqrt(m_levelSum / double(m_levelCount));
        const double seconds = elapsedSeconds();
        m_levelSum = 0;
        m_levelCount = 0;
        postCall(this, [this, level, seconds] { Q_EMIT levelChanged(level, seconds); });
    }
}

void LiveRecording::inputEnded(const QString &reason)
{
    endCapture(reason + QLatin1Char(' ') + tr("The recording up to then is kept and transcribed."));
}

void LiveRecording::endCapture(const QString &message)
{
    if (!m_capture || m_stopping)
        return;
    qCWarning(lcMain, "Recording ended early: %s", qUtf8Printable(message));
    m_message = message;
    stop();
}

void LiveRecording::setPaused(bool paused)
{
    if (!m_capture || m_paused == paused)
        return;
    m_paused = paused;
    // An input still opening is paused once it is open.
    if (!m_opening)
        m_capture->setPaused(paused);
}

void LiveRecording::stop()
{
    if (m_opening) {
        m_stopWhenOpen = true;
        return;
    }
    if (!m_capture || m_stopping)
        return;
    m_stopping = true;
    // Joins the sound server's thread: no sample comes after this.
    m_capture->stop();
    m_transcriber->finish();
}

void LiveRecording::transcriberDone(const LiveTranscriber::Result &result)
{
    // On the transcriber's worker, after the capture stopped: the file is
    // finished here, off the main thread.
    QString error;
    if (!m_recorder->finish(&error) && m_message.isEmpty())
        postCall(this, [this, error] { m_message = error; });
    {
        std::lock_guard lock(m_doneMutex);
        m_done = result;
    }
    m_doneReady.notify_all();
    postCall(this, [this, result] {
        if (!m_capture)
            return; // stopNow() took it already
        m_capture.reset();
        m_transcriber.reset();
        QFile::remove(markerPath(m_path));
        Outcome outcome{m_path, elapsedSeconds(), m_startedAt, result, m_message};
        qCInfo(lcMain, "Recording finished: %.1f s, %lld segment(s)", outcome.seconds,
               static_cast<long long>(result.segments.size()));
        Q_EMIT finished(outcome);
    });
}

LiveRecording::Outcome LiveRecording::stopNow(std::chrono::milliseconds patience)
{
    if (m_opening && !takeOpening())
        return Outcome{m_path, 0, m_startedAt, {}, m_openError};
    Outcome outcome{m_path, elapsedSeconds(), m_startedAt, {}, m_message};
    if (!m_capture)
        return outcome;
    stop();
    std::unique_lock lock(m_doneMutex);
    // A system-clock deadline, as in Channel: TSan follows it.
    const bool done = m_doneReady.wait_until(lock, std::chrono::system_clock::now() + patience,
                                             [this] { return m_done.has_value(); });
    if (done) {
        outcome.transcription = *m_done;
    } else {
        outcome.transcription.segments = m_committed;
        outcome.message = tr("The end of the recording was not transcribed in time.");
    }
    lock.unlock();
    m_capture.reset();
    m_transcriber.reset();
    if (!done) {
        QString ignored;
        m_recorder->finish(&ignored);
    }
    QFile::remove(markerPath(m_path));
    outcome.seconds = elapsedSeconds();
    return outcome;
}

QStringList LiveRecording::unfinishedRecordings(const QString &folder)
{
    QStringList found;
    const QDir dir(folder);
    const QStringList markers =
        dir.entryList({QStringLiteral(".*.flac.unfinished")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : markers) {
        QFile marker(dir.filePath(name));
        if (!marker.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = marker.readAll().trimmed().toLongLong();
        // A living process (this one, another instance, the command-line
        // tool) is still at it.
        if (pid > 0 && ::kill(pid_t(pid), 0) == 0)
            continue;
        const QString recording = dir.filePath(name.mid(1, name.size() - 1 - int(qstrlen(".unfinished"))));
        if (QFileInfo::exists(recording))
            found.append(recording);
        else
            QFile::remove(marker.fileName());
    }
    return found;
}

void LiveRecording::forgetUnfinished(const QString &path)
{
    QFile::remove(markerPath(path));
}
