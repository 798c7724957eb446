#include "PlayableCopy.h"

#include <QFileInfo>

#include "AudioConversion.h"
#include "model/Log.h"
#include "model/NativePath.h"

PlayableCopy::PlayableCopy(const QString &sourcePath, QObject *parent) : QObject(parent), m_sourcePath(sourcePath)
{
    const QString format = QFileInfo(sourcePath).suffix();
    m_worker = std::jthread([this, sourcePath, format](const std::stop_token &stop) {
        try {
            // A name Qt could not read is found again by its bytes.
            m_path = convertAudioFile(NativePath::fromUrl(QUrl::fromLocalFile(sourcePath)), format, stop).wavURL;
        } catch (const AudioConversionError &error) {
            if (error.kind() != AudioConversionError::Kind::canceled)
                qCCritical(lcMain, "Could not make a playable copy of %s: %s",
                           qUtf8Printable(Log::privateValue(sourcePath)),
                           qUtf8Printable(Log::privateValue(error.localizedDescription())));
        }
        // Dropped with this object, which joins the worker before it goes.
        QMetaObject::invokeMethod(this, &PlayableCopy::conversionDone, Qt::QueuedConnection);
    });
}

PlayableCopy::~PlayableCopy()
{
    m_worker.request_stop();
    m_worker.join();
    if (!m_path.isEmpty())
        removeConvertedAudio(m_path);
}

bool PlayableCopy::isNeeded(const QString &sourcePath)
{
    // MP3: GStreamer's seek in it lands up to half a second off, and its
    // timeline differs from the decoder's that timed the segments.
    const QString suffix = QFileInfo(sourcePath).suffix().toLower();
    return suffix == QLatin1String("caf") || suffix == QLatin1String("aac") || suffix == QLatin1String("mp3");
}

void PlayableCopy::conversionDone()
{
    m_status = m_path.isEmpty() ? Status::failed : Status::ready;
    Q_EMIT finished();
}
