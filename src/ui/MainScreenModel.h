#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QTimer>

#include <memory>
#include <optional>

#include "BatchExport.h"
#include "CoreTypes.h"
#include "ModelLibrary.h"
#include "RecorderModel.h"
#include "ReviewRequest.h"
#include "TaskListModel.h"
#include "TaskSearchModel.h"
#include "VocabularyModel.h"

// The main screen's state over the objects the program made (the task
// store, the library, the queue and the speech-model list): the rows as they
// show and are searched, media intake and the review rule; it carries the
// row actions to the queue and the store with the shared preferences, keeps
// a deleted row for its Undo, and asks before quitting stops transcriptions.
class MainScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the main screen's model and hands it to the window.")
    Q_PROPERTY(TaskStore *store READ store CONSTANT)
    Q_PROPERTY(TranscriptionQueue *queue READ queue CONSTANT)
    Q_PROPERTY(TranscriptionLibrary *library READ library CONSTANT)
    Q_PROPERTY(TaskListModel *tasks READ tasks CONSTANT)
    // What the list shows: every task, or the hits of a search.
    Q_PROPERTY(TaskSearchModel *search READ search CONSTANT)
    Q_PROPERTY(MediaIntake *intake READ intake CONSTANT)
    Q_PROPERTY(ModelLibrary *models READ models CONSTANT)
    Q_PROPERTY(Preference *preference READ preference CONSTANT)
    Q_PROPERTY(ReviewRequest *review READ review CONSTANT)
    Q_PROPERTY(VocabularyModel *vocabulary READ vocabulary CONSTANT)
    // The export of the rows selected into a folder.
    Q_PROPERTY(BatchExport *batchExport READ batchExport CONSTANT)
    // The Record panel's model; null where the program made none.
    Q_PROPERTY(RecorderModel *recorder READ recorder CONSTANT)
    Q_PROPERTY(QStringList languageNames READ languageNames CONSTANT)
    Q_PROPERTY(int defaultLanguageIndex READ defaultLanguageIndex WRITE setDefaultLanguageIndex NOTIFY
                   defaultLanguageIndexChanged)
    Q_PROPERTY(QStringList audioExtensions READ audioExtensions CONSTANT)
    Q_PROPERTY(QStringList videoExtensions READ videoExtensions CONSTANT)
    // Both, for the file dialog's one filter.
    Q_PROPERTY(QStringList mediaExtensions READ mediaExtensions CONSTANT)
    // Those and saved transcriptions (json): what the file dialog opens.
    Q_PROPERTY(QStringList openableExtensions READ openableExtensions CONSTANT)
    Q_PROPERTY(QUrl videosFolder READ videosFolder CONSTANT)
    // Which of the files last given could not be added, and why; empty when all could.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // "“Interview.m4a” was deleted." while its Undo lasts; else empty.
    Q_PROPERTY(QString undoNotice READ undoNotice NOTIFY undoNoticeChanged)
    // "2 transcriptions are still running. Quit anyway?", or empty when
    // quitting stops nothing.
    Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY quitQuestionChanged)

public:
    MainScreenModel(TaskStore *store, TranscriptionQueue *queue, TranscriptionLibrary *library, ModelLibrary *models,
                    Preference *preference, QObject *parent = nullptr);
    ~MainScreenModel() override;

    TaskStore *store() const { return m_store; }
    TranscriptionQueue *queue() const { return m_queue; }
    TranscriptionLibrary *library() const { return m_library; }
    TaskListModel *tasks() const { return m_tasks; }
    TaskSearchModel *search() const { return m_search; }
    MediaIntake *intake() const { return m_intake; }
    ModelLibrary *models() const { return m_models; }
    Preference *preference() const { return m_preference; }
    VocabularyModel *vocabulary() const { return m_vocabulary; }
    BatchExport *batchExport() const { return m_batchExport; }
    ReviewRequest *review() const { return m_review; }
    RecorderModel *recorder() const { return m_recorder; }
    // Before the window is made: the recorder the screen shows.
    void setRecorder(RecorderModel *recorder);

    // Display names of SourceAudio::languages(), automatic detection first.
    QStringList languageNames() const;
    int defaultLanguageIndex() const;
    void setDefaultLanguageIndex(int index);

    // The supported file name extensions, in the order the empty state lists them.
    static QStringList audioExtensions();
    static QStringList videoExtensions();
    // Both, for the file dialog's filter.
    static QStringList mediaExtensions() { return audioExtensions() + videoExtensions(); }
    static QStringList openableExtensions() { return mediaExtensions() << QStringLiteral("json"); }
    // Where "Camera Roll" opens: the user's videos folder.
    static QUrl videosFolder();

    // The first appearance of the screen: the queue starts taking tasks.
    Q_INVOKABLE void start();
    QString notice() const { return m_notice; }
    Q_INVOKABLE void dismissNotice();

    // Files dropped onto the window or named on the command line, listed in
    // the order given; those that are missing, folders or unreadable are
    // named in the notice instead.
    Q_INVOKABLE void dropFiles(const QList<QUrl> &urls);
    // The file dialog's choice: one file or several, as dropped ones.
    Q_INVOKABLE void importFiles(const QList<QUrl> &urls);
    // Queues the task in the language at `languageIndex` of languageNames,
    // or, with -1, in the default language read now.
    Q_INVOKABLE void transcribe(const QString &taskId, int languageIndex = -1);
    // What the task's next run does besides transcribing (its menu's choices):
    // translate into English, and label speakers by channel. Each run also
    // starts from the vocabulary of the settings.
    Q_INVOKABLE bool translates(const QString &taskId) const;
    Q_INVOKABLE void setTranslates(const QString &taskId, bool on);
    Q_INVOKABLE bool labelsSpeakersByChannel(const QString &taskId) const;
    Q_INVOKABLE void setLabelsSpeakersByChannel(const QString &taskId, bool on);
    // A failed task once more, in the language it was queued with.
    Q_INVOKABLE void retry(const QString &taskId);
    // A finished task anew from its recording, in the default language.
    Q_INVOKABLE void transcribeAgain(const QString &taskId);
    Q_INVOKABLE void cancel(const QString &taskId);
    // Swipe or Delete: the task leaves the list (a running one stops), and
    // its transcription the library, unless Undo takes it back in time.
    Q_INVOKABLE void remove(const QString &taskId);
    Q_INVOKABLE void undoRemove();
    // "Clear Finished": the finished tasks leave the list; the library keeps
    // them with their transcriptions (a task not stored yet stays listed).
    Q_INVOKABLE void clearFinished();
    // Shift+click: the rows from `from` to `to` of the list shown (the search
    // model's), both included, are selected; the others are not.
    Q_INVOKABLE void selectRange(int from, int to);
    // Ctrl+A: every row shown.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void dismissUndo();
    QString undoNotice() const;
    QString quitQuestion() const;
    // The program ends: the running task is cancelled and its worker joined.
    void shutDown();

Q_SIGNALS:
    void defaultLanguageIndexChanged();
    // A file given became a task, shown at `row` of the list (the search
    // model's), or not shown (-1) while a search leaves it out.
    void taskAdded(int row);
    void noticeChanged();
    void undoNoticeChanged();
    void quitQuestionChanged();

private:
    struct Removed {
        TranscriptionTask task;
        int row = 0;
        // The transcription when memory held it for want of a copy on disk.
        std::shared_ptr<const Transcription> held;
    };

    void setNotice(const QString &notice);

    TaskStore *m_store;
    TranscriptionQueue *m_queue;
    TranscriptionLibrary *m_library;
    ModelLibrary *m_models;
    Preference *m_preference;
    VocabularyModel *m_vocabulary = nullptr;
    BatchExport *m_batchExport = nullptr;
    RecorderModel *m_recorder = nullptr;
    TaskListModel *m_tasks = nullptr;
    TaskSearchModel *m_search = nullptr;
    MediaIntake *m_intake = nullptr;
    ReviewRequest *m_review = nullptr;
    QString m_notice;
    std::optional<Removed> m_removed;
    QTimer m_undoTimer;
};
