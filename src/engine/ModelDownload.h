#pragma once

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include "ModelCatalog.h"
#include "model/ProgressEstimate.h"

class QLockFile;
class QNetworkAccessManager;
class QNetworkReply;

// Downloads one catalogued model into a models folder. The bytes go into
// "<file>.part", which the engine never loads; only a file of the catalogued
// size and SHA-256 takes the model's own name. An interrupted download keeps
// its part and the next one resumes it where the server allows ranges; a
// wrong size or checksum removes it. A lock file keeps two programs from
// writing the same part. Runs on the thread that owns it, without threads of
// its own: even an earlier part is hashed a piece at a time between events.
class ModelDownload : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        succeeded,
        failed,
        canceled,
        interrupted
    };
    Q_ENUM(Outcome)

    // `builtInCatalog`: the model comes from the program's own catalogue,
    // which is fetched over HTTPS only (ModelCatalog::allowsUrl).
    ModelDownload(CatalogModel model, QString folder, bool builtInCatalog, QObject *parent = nullptr);
    // A download still running is interrupted: its part stays for later.
    ~ModelDownload() override;

    void start();
    // Stops and removes the part: the user does not want the model.
    void cancel();
    // Stops and keeps the part for a later download to resume.
    void interrupt();

    const CatalogModel &model() const { return m_model; }
    bool isRunning() const { return m_stage != Stage::idle && m_stage != Stage::finished; }
    qint64 received() const { return m_received; }
    qint64 total() const { return m_model.bytes; }
    double fraction() const { return m_model.bytes > 0 ? double(m_received) / double(m_model.bytes) : 0; }
    std::optional<qint64> secondsLeft() const;
    // Why the download failed, for the user.
    QString errorText() const { return m_errorText; }
    QString targetPath() const;
    QString partPath() const;

    // How long a connection may deliver nothing before it counts as broken.
    void setTransferTimeout(int milliseconds) { m_transferTimeout = milliseconds; }
    // The least a connection must deliver in each window of time: a server
    // that sends a byte now and then never meets the transfer time-out.
    void setMinimumRate(qint64 bytes, int perMilliseconds)
    {
        m_minimumBytes = bytes;
        m_rateTimer.setInterval(perMilliseconds);
    }

Q_SIGNALS:
    // On the first bytes, then at most ten times a second, and once at the end.
    void progressChanged();
    void finished(ModelDownload::Outcome outcome);

private:
    enum class Stage {
        idle,
        hashingPart,
        transferring,
        finished
    };

    void hashPartPiece();
    void request(qint64 offset);
    void restartFromZero();
    bool acceptResponse();
    void readBody();
    void replyFinished();
    void redirected(const QUrl &url);
    void complete();
    void fail(const QString &text, bool keepPart);
    void end(Outcome outcome);
    void dropReply();
    void reportProgress(bool force);
    void checkRate();
    QString writeErrorText() const;

    const CatalogModel m_model;
    const QString m_folder;
    const bool m_builtInCatalog;
    int m_transferTimeout = 30000;
    // A kilobyte a second, judged over a minute.
    qint64 m_minimumBytes = 60 * 1024;
    QTimer m_rateTimer;
    qint64 m_receivedAtWindowStart = 0;
    int m_redirects = 0; // of the current request

    Stage m_stage = Stage::idle;
    std::unique_ptr<QLockFile> m_lock;
    QFile m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_received = 0;
    qint64 m_offset = 0; // where the current request starts
    qint64 m_responseEnd = -1; // where the current response's bytes end, if it says
    bool m_responseAccepted = false;
    bool m_restarted = false;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_errorText;
    ProgressEstimate m_estimate;
    QElapsedTimer m_lastReport;
};
