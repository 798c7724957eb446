#include "MediaIntake.h"

#include <QtConcurrent/QtConcurrentRun>

#include <iostream>

#include "engine/TranscriptionQueue.h"
#include "media/FileAccess.h"
#include "media/TaskRecord.h"
#include "model/Log.h"
#include "model/Preference.h"
#include "model/TaskStore.h"

MediaIntake::MediaIntake(TaskStore *store, TranscriptionQueue *queue, Preference *preference, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_queue(queue),
      m_preference(preference)
{
    m_measuring.setMaxThreadCount(1);
}

MediaIntake::~MediaIntake()
{
    m_measuring.clear();
    m_measuring.waitForDone();
}

void MediaIntake::importFailed(const QString &error)
{
    std::cout << "Unable to read file contents" << std::endl << error.toStdString() << std::endl;
}

void MediaIntake::importFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls)
        importFile(url);
}

void MediaIntake::importFile(const QUrl &url)
{
    if (!FileAccess::start(url)) {
        qCCritical(lcMain, "Denied access to %s", qUtf8Printable(Log::privateValue(url.fileName())));
        return;
    }
    loadPickedFile(url);
}

void MediaIntake::loadFiles(const QList<QUrl> &urls)
{
    importFiles(urls);
}

bool MediaIntake::isTranscriptionFile(const QUrl &url)
{
    return url.fileName().endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

void MediaIntake::begin()
{
    if (m_pending++ == 0)
        Q_EMIT isLoadingFileChanged();
}

void MediaIntake::end()
{
    if (--m_pending == 0)
        Q_EMIT isLoadingFileChanged();
}

void MediaIntake::loadPickedFile(const QUrl &url)
{
    if (isTranscriptionFile(url)) {
        loadTranscription(url);
        return;
    }
    begin();
    QtConcurrent::run(&m_measuring, &makeTaskRecord, url).then(this, [this](const TranscriptionTask &task) {
        taskMade(task);
    });
}

void MediaIntake::loadTranscription(const QUrl &url)
{
    begin();
    QtConcurrent::run(&m_measuring, [url] {
        QString error;
        std::optional<FinishedTaskRecord> record = makeFinishedTaskRecord(url, &error);
        return std::pair(record, error);
    }).then(this, [this, url](const std::pair<std::optional<FinishedTaskRecord>, QString> &made) {
        end();
        if (!made.first) {
            qCCritical(lcMain, "Not a transcription: %s", qUtf8Printable(Log::privateValue(made.second)));
            Q_EMIT transcriptionRefused(url.fileName(), made.second);
            return;
        }
        TranscriptionTask task = made.first->task;
        // The same file brought in twice is two tasks.
        if (m_store->contains(task.id))
            task.id = QUuid::createUuid();
        m_store->append(task, std::make_shared<const Transcription>(made.first->transcription));
        Q_EMIT taskAdded(task);
    });
}

void MediaIntake::taskMade(const TranscriptionTask &task)
{
    m_store->append(task);
    if (task.fileType.isSupported())
        m_queue->append(task, m_preference->defaultSourceAudio());
    end();
    Q_EMIT taskAdded(m_store->task(task.id).value_or(task));
}
