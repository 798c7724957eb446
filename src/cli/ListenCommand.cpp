#include "ListenCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "CliSupport.h"
#include "ExportCommand.h"
#include "ModelsCommand.h"
#include "engine/LiveRecording.h"
#include "engine/TranscriptionController.h"
#include "engine/WhisperContext.h"
#include "media/AudioCapture.h"
#include "model/TerminationSignals.h"

ListenCommand::ListenCommand(Options options) : m_options(std::move(options))
{
}

ListenCommand::~ListenCommand() = default;

int ListenCommand::listDevices()
{
    QString error;
    const auto inputs = AudioCapture::inputs(&error);
    if (!inputs) {
        CliSupport::printError(error);
        return exitFailure;
    }
    QByteArray list;
    for (const AudioInput &input : *inputs)
        list += input.name + '\t' + (input.isMonitor ? "monitor" : "input") + '\t' + (input.isDefault ? "default" : "-")
                + '\t' + input.description.toUtf8() + '\n';
    if (!CliSupport::writeResult(list)) {
        CliSupport::printError(
            QStringLiteral("standard output could not be written: %1").arg(CliSupport::resultError()));
        return exitFailure;
    }
    return exitSuccess;
}

int ListenCommand::exec()
{
    WhisperContext::setConsoleLinesShown(false);
    try {
        m_controller = std::make_shared<TranscriptionController>(m_options.models);
    } catch (const TranscriptionControllerError &error) {
        const QString hint = ModelsCommand::downloadHint(m_options.models);
        CliSupport::printError(hint.isEmpty() ? error.localizedDescription()
                                              : error.localizedDescription() + u' ' + hint);
        return exitFailure;
    }
    const std::shared_ptr<WhisperContext> context = m_controller->whisperContext();
    context->setThreadCount(m_options.threads > 0 ? m_options.threads
                                                  : WhisperContext::allCoresThreadCount(WhisperContext::usableCores()));

    QString path = m_options.savePath;
    if (path.isEmpty())
        path = QDir(m_options.outputDirectory).filePath(LiveRecording::fileNameFor(QDateTime::currentDateTime()));
    path = QFileInfo(path).absoluteFilePath();

    m_recording = std::make_unique<LiveRecording>(context, m_options.sourceAudio);
    const bool live = CliSupport::stderrIsTerminal() && !CliSupport::isQuiet();
    connect(m_recording.get(), &LiveRecording::linesChanged, this,
            [live](const QList<Segment> &committed, const QString &heard, bool) {
                QByteArray lines;
                for (const Segment &segment : committed) {
                    const QString text = segment.text.trimmed();
                    if (!text.isEmpty())
                        lines += text.toUtf8() + '\n';
                }
                if (!lines.isEmpty()) {
                    if (live)
                        CliSupport::clearLiveLine();
                    CliSupport::writeResult(lines);
                }
                if (live)
                    CliSupport::showLiveLine(
                        CliSupport::fitLine(QStringLiteral("…"), heard, CliSupport::terminalWidth() - 1));
            });
    connect(m_recording.get(), &LiveRecording::finished, this, [this](const LiveRecording::Outcome &outcome) {
        CliSupport::clearLiveLine();
        const QString shown = QDir::toNativeSeparators(outcome.path);
        if (!outcome.message.isEmpty()) {
            CliSupport::printError(shown, outcome.message);
            m_status = exitFailure;
        }
        if (outcome.transcription.failed) {
            CliSupport::printError(shown, tr("the engine failed on part of the recording"));
            m_status = exitFailure;
        }
        if (m_options.formatsAsked) {
            Transcription transcription;
            transcription.id = QUuid::createUuid();
            transcription.fileName = QFileInfo(outcome.path).fileName();
            transcription.sourceAudio = m_options.sourceAudio;
            transcription.detectedLanguage = outcome.transcription.detectedLanguage;
            transcription.segments = outcome.transcription.segments;
            const QStringList errors = m_options.formats.write(
                transcription, ExportCommand::baseNameFor(transcription.fileName), m_options.outputDirectory);
            for (const QString &error : errors) {
                CliSupport::printError(shown, error);
                m_status = exitFailure;
            }
        }
        CliSupport::printNote(shown, tr("recorded %1 s").arg(outcome.seconds, 0, 'f', 1));
        QCoreApplication::exit(m_status);
    });

    QString error;
    if (!m_recording->startAt(m_options.device, path, &error)) {
        CliSupport::printError(error);
        return exitFailure;
    }
    const auto *termination = new TerminationSignals(this);
    connect(termination, &TerminationSignals::received, this, &ListenCommand::stopRecording);
    CliSupport::printNote(QDir::toNativeSeparators(path), tr("recording; Ctrl-C stops"));
    const int status = QCoreApplication::exec();
    m_recording.reset();
    return status;
}

void ListenCommand::stopRecording(int signal)
{
    Q_UNUSED(signal)
    // Stopping is how listening ends: the rest is transcribed and written.
    m_recording->stop();
}
