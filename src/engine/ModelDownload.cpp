#include "ModelDownload.h"

#include <QDir>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "model/Log.h"

namespace {

// Pieces of an earlier part hashed per turn of the event loop.
constexpr qint64 hashPieceSize = 4 * 1024 * 1024;

const char *outcomeName(ModelDownload::Outcome outcome)
{
    switch (outcome) {
    case ModelDownload::Outcome::succeeded: return "succeeded";
    case ModelDownload::Outcome::failed: return "failed";
    case ModelDownload::Outcome::canceled: return "canceled";
    case ModelDownload::Outcome::interrupted: return "interrupted";
    }
    return "";
}

} // namespace

ModelDownload::ModelDownload(CatalogModel model, QString folder, bool builtInCatalog, QObject *parent)
    : QObject(parent),
      m_model(std::move(model)),
      m_folder(std::move(folder)),
      m_builtInCatalog(builtInCatalog)
{
    m_rateTimer.setInterval(60000);
    connect(&m_rateTimer, &QTimer::timeout, this, &ModelDownload::checkRate);
}

ModelDownload::~ModelDownload()
{
    if (isRunning()) {
        dropReply();
        m_part.close();
        m_lock.reset();
    }
}

QString ModelDownload::targetPath() const
{
    return QDir(m_folder).filePath(m_model.file);
}

QString ModelDownload::partPath() const
{
    return targetPath() + QStringLiteral(".part");
}

std::optional<qint64> ModelDownload::secondsLeft() const
{
    return m_estimate.secondsLeft(fraction(), ProgressEstimate::Clock::now());
}

void ModelDownload::start()
{
    if (m_stage != Stage::idle)
        return;
    m_stage = Stage::transferring;
    // Without a checksum nothing could tell the published file from another.
    if (m_model.sha256.isEmpty()) {
        fail(tr("The catalogue gives no checksum for %1, so it cannot be downloaded safely.").arg(m_model.name), true);
        return;
    }
    if (!ModelCatalog::allowsUrl(m_model.url, m_builtInCatalog)) {
        fail(tr("The address %1 is not allowed: models are downloaded over HTTPS.").arg(m_model.url.toString()), true);
        return;
    }
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder)) {
        fail(tr("The models folder %1 cannot be made.").arg(m_folder), true);
        return;
    }
    // Two programs writing one part would mix their bytes.
    m_lock = std::make_unique<QLockFile>(targetPath() + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        fail(tr("Another program is downloading this model."), true);
        return;
    }
    m_part.setFileName(partPath());
    if (m_part.exists() && m_part.size() > m_model.bytes)
        m_part.remove();
    if (!m_part.open(QIODevice::ReadWrite)) {
        fail(tr("The file %1 cannot be written: %2").arg(partPath(), m_part.errorString()), true);
        return;
    }
    qCInfo(lcMain, "Model download %s: %s from %lld bytes", qUtf8Printable(m_model.name),
           m_part.size() > 0 ? "resuming" : "starting", static_cast<long long>(m_part.size()));
    if (m_part.size() > 0) {
        // The checksum covers the whole file: the bytes already there count.
        m_stage = Stage::hashingPart;
        hashPartPiece();
    } else {
        request(0);
    }
}

void ModelDownload::hashPartPiece()
{
    if (m_stage != Stage::hashingPart)
        return;
    const qint64 size = m_part.size();
    const QByteArray piece = m_part.read(std::min(hashPieceSize, size - m_received));
    if (piece.isEmpty() && m_received < size) {
        fail(tr("The file %1 cannot be read: %2").arg(partPath(), m_part.errorString()), false);
        return;
    }
    m_hash.addData(piece);
    m_received += piece.size();
    if (m_received < size) {
        QMetaObject::invokeMethod(this, &ModelDownload::hashPartPiece, Qt::QueuedConnection);
        return;
    }
    m_stage = Stage::transferring;
    m_estimate.progressChanged(fraction(), ProgressEstimate::Clock::now());
    reportProgress(true);
    if (m_received == m_model.bytes)
        complete();
    else
        request(m_received);
}

void ModelDownload::request(qint64 offset)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_model.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(m_transferTimeout);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Parlune/" PARLUNE_VERSION));
    // The bytes counted and hashed are the file's own, never a compressed form.
    request.setRawHeader("Accept-Encoding", "identity");
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    m_offset = offset;
    m_responseAccepted = false;
    m_redirects = 0;
    m_receivedAtWindowStart = m_received;
    m_rateTimer.start();
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::redirected, this, &ModelDownload::redirected);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownload::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownload::replyFinished);
}

void ModelDownload::redirected(const QUrl &url)
{
    if (!m_reply)
        return;
    if (ModelCatalog::allowsUrl(url, m_builtInCatalog)) {
        ++m_redirects;
        Q_EMIT m_reply->redirectAllowed();
        return;
    }
    fail(tr("The server sent the download on to %1, which is not allowed: models are downloaded over HTTPS.")
             .arg(url.toString(QUrl::RemoveQuery)),
         true);
}

void ModelDownload::restartFromZero()
{
    dropReply();
    m_part.resize(0);
    m_part.seek(0);
    m_hash.reset();
    m_received = 0;
    m_estimate = ProgressEstimate();
    m_restarted = true;
    request(0);
}

// Whether the response's body may be written to the part. A server that
// ignores the range sends the whole file, which replaces the part.
bool ModelDownload::acceptResponse()
{
    if (m_responseAccepted)
        return true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The size the server gives for the whole file, and where this response's bytes end.
    std::optional<qint64> fileSize;
    m_responseEnd = -1;
    if (status == 206) {
        static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
        const auto match = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")).trimmed());
        if (!match.hasMatch() || match.captured(1).toLongLong() != m_offset) {
            if (m_restarted) {
                fail(tr("The server sent a part of the file that was not asked for."), false);
            } else {
                restartFromZero();
            }
            return false;
        }
        m_responseEnd = match.captured(2).toLongLong() + 1;
        if (match.captured(3) != QLatin1String("*"))
            fileSize = match.captured(3).toLongLong();
    } else if (status == 200) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            fileSize = m_responseEnd = length.toLongLong();
        if (m_offset > 0) {
            qCInfo(lcMain, "Model download %s: the server sends the whole file again", qUtf8Printable(m_model.name));
            m_part.resize(0);
            m_part.seek(0);
            m_hash.reset();
            m_received = 0;
            m_offset = 0;
            m_estimate = ProgressEstimate();
        }
    } else if (status == 416 && m_offset > 0 && !m_restarted) {
        // The part does not fit the file the server has now.
        restartFromZero();
        return false;
    } else if (m_reply->error() == QNetworkReply::TooManyRedirectsError || (status >= 100 && status < 200)) {
        // Qt's state while it gives up on a redirect loop: replyFinished() says why.
        return false;
    } else {
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(status > 0 ? tr("The server answered %1 %2.").arg(status).arg(reason)
                        : tr("The download was interrupted: %1").arg(m_reply->errorString()),
             true);
        return false;
    }
    if (fileSize && *fileSize != m_model.bytes) {
        fail(tr("The server offers a file of %1 bytes, but the model has %2; the download was discarded.")
                 .arg(*fileSize)
                 .arg(m_model.bytes),
             false);
        return false;
    }
    m_responseAccepted = true;
    return true;
}

void ModelDownload::readBody()
{
    if (!m_reply || m_stage != Stage::transferring || !acceptResponse())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (m_received + bytes.size() > m_model.bytes) {
        fail(tr("The server sent more than the %1 bytes the model has; the download was discarded.").arg(m_model.bytes),
             false);
        return;
    }
    if (m_part.write(bytes) != bytes.size()) {
        fail(tr("The file %1 cannot be written: %2").arg(partPath(), writeErrorText()), true);
        return;
    }
    m_hash.addData(bytes);
    m_received += bytes.size();
    m_estimate.progressChanged(fraction(), ProgressEstimate::Clock::now());
    reportProgress(false);
}

void ModelDownload::replyFinished()
{
    if (!m_reply || m_stage != Stage::transferring)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        // The bytes that came are sound: the part stays for the next try.
        const QNetworkReply::NetworkError error = m_reply->error();
        // Qt names these by what it did about them ("Operation canceled"),
        // or by the last answer of a loop ("The server answered 301").
        if (error == QNetworkReply::OperationCanceledError) {
            fail(tr("The download was interrupted: the server sent nothing for %1 seconds.")
                     .arg(m_transferTimeout / 1000),
                 true);
            return;
        }
        if (error == QNetworkReply::TooManyRedirectsError) {
            fail(tr("The download was interrupted: the server sends it on in a loop."), true);
            return;
        }
        const QString reason = m_reply->errorString();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && !m_responseAccepted) {
            acceptResponse();
            return;
        }
        if (m_responseAccepted)
            readBody();
        if (m_stage == Stage::transferring)
            fail(tr("The download was interrupted: %1").arg(reason), true);
        return;
    }
    // Qt 6.4 ends a chain of redirects past the limit without an error, the
    // status an informational one.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_responseAccepted && status >= 100 && status < 200 && m_redirects > 0) {
        fail(tr("The download was interrupted: the server sends it on in a loop."), true);
        return;
    }
    readBody();
    if (m_stage != Stage::transferring || !m_responseAccepted)
        return;
    // A connection closed early can end a response without an error.
    if (m_responseEnd > 0 && m_received < m_responseEnd) {
        fail(tr("The download was interrupted: the connection closed early."), true);
        return;
    }
    dropReply();
    complete();
}

void ModelDownload::complete()
{
    if (m_received != m_model.bytes) {
        fail(tr("The download ended after %1 of %2 bytes; it was discarded.").arg(m_received).arg(m_model.bytes),
             false);
        return;
    }
    if (m_hash.result().toHex() != m_model.sha256) {
        fail(tr("The downloaded file does not match its published checksum; it was discarded."), false);
        return;
    }
    // On disk before it takes the model's name, so that a crash never leaves
    // a model file of the right name with the wrong bytes.
    if (!m_part.flush() || ::fsync(m_part.handle()) != 0) {
        fail(tr("The file %1 cannot be written: %2").arg(partPath(), writeErrorText()), true);
        return;
    }
    m_part.close();
    if (std::rename(QFile::encodeName(partPath()).constData(), QFile::encodeName(targetPath()).constData()) != 0) {
        fail(tr("The file %1 cannot be written: %2").arg(targetPath(), QString::fromLocal8Bit(std::strerror(errno))),
             false);
        return;
    }
    end(Outcome::succeeded);
}

void ModelDownload::cancel()
{
    if (!isRunning())
        return;
    dropReply();
    m_part.close();
    m_part.remove();
    end(Outcome::canceled);
}

void ModelDownload::interrupt()
{
    if (!isRunning())
        return;
    dropReply();
    m_part.close();
    end(Outcome::interrupted);
}

void ModelDownload::fail(const QString &text, bool keepPart)
{
    dropReply();
    m_errorText = text;
    if (m_part.isOpen()) {
        // An empty part holds nothing to resume.
        const bool empty = m_part.size() == 0;
        m_part.close();
        if (!keepPart || empty)
            m_part.remove();
    }
    qCCritical(lcMain, "Model download %s failed: %s", qUtf8Printable(m_model.name),
               qUtf8Printable(Log::privateValue(text)));
    end(Outcome::failed);
}

void ModelDownload::end(Outcome outcome)
{
    m_stage = Stage::finished;
    m_lock.reset();
    qCInfo(lcMain, "Model download %s %s", qUtf8Printable(m_model.name), outcomeName(outcome));
    reportProgress(true);
    Q_EMIT finished(outcome);
}

void ModelDownload::checkRate()
{
    if (!m_reply || m_stage != Stage::transferring) {
        m_rateTimer.stop();
        return;
    }
    if (m_received - m_receivedAtWindowStart < m_minimumBytes) {
        fail(tr("The download was interrupted: the server sent less than %1 KB in %2 seconds.")
                 .arg(m_minimumBytes / 1024)
                 .arg(m_rateTimer.interval() / 1000),
             true);
        return;
    }
    m_receivedAtWindowStart = m_received;
}

// Why the part could not be written: the system's reason (a full disk),
// which QFile leaves as "Unknown error" when its buffer is what failed.
QString ModelDownload::writeErrorText() const
{
    const int error = errno;
    if (m_part.error() == QFileDevice::NoError || m_part.errorString() == QLatin1String("Unknown error"))
        return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : m_part.errorString();
    return m_part.errorString();
}

void ModelDownload::dropReply()
{
    m_rateTimer.stop();
    if (!m_reply)
        return;
    // Aborting emits finished at once: nothing here listens any more.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void ModelDownload::reportProgress(bool force)
{
    // The first bytes show at once, even when the server pauses after them.
    if (!force && m_lastReport.isValid() && m_lastReport.elapsed() < 100)
        return;
    m_lastReport.start();
    Q_EMIT progressChanged();
}
