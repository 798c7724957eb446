#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <thread>

#include "engine/LiveRecording.h"
#include "media/AudioCapture.h"

class Preference;
class TaskStore;
class TranscriptionQueue;

// The Record panel's state: the inputs to choose from (the choice and the
// language are kept), and while a recording runs its level, time and live
// text. The recording has the engine to itself: the queue holds the file
// tasks until it ends. Stop adds a finished task to the list whose
// transcription is the live one; the library keeps it like any other.
class RecorderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The program makes the recorder and hands it to the window.")
    Q_PROPERTY(QStringList inputNames READ inputNames NOTIFY inputsChanged)
    Q_PROPERTY(int inputIndex READ inputIndex WRITE setInputIndex NOTIFY inputIndexChanged)
    Q_PROPERTY(int languageIndex READ languageIndex WRITE setLanguageIndex NOTIFY languageIndexChanged)
    // Whether Record can start, and why not when it cannot.
    Q_PROPERTY(bool available READ isAvailable NOTIFY inputsChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY inputsChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    // Recording, and the input not open yet (nothing is taken so far).
    Q_PROPERTY(bool opening READ isOpening NOTIFY recordingChanged)
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY levelChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(QString heard READ heard NOTIFY linesChanged)
    Q_PROPERTY(bool behind READ isBehind NOTIFY linesChanged)
    // What went wrong with the last recording, or what was found at start.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // Where Stop keeps recordings, as the desktop shows a path.
    Q_PROPERTY(QString recordingsFolder READ recordingsFolderText NOTIFY recordingsFolderChanged)
    Q_PROPERTY(QUrl recordingsFolderUrl READ recordingsFolderUrl NOTIFY recordingsFolderChanged)
    Q_PROPERTY(bool recordingsFolderChosen READ isRecordingsFolderChosen NOTIFY recordingsFolderChanged)
    // Why the folder last chosen was not taken; empty when it was.
    Q_PROPERTY(QString folderError READ folderError NOTIFY recordingsFolderChanged)

public:
    static constexpr const char *inputKey = "recordingInput";
    static constexpr const char *languageKey = "recordingLanguage";
    static constexpr const char *folderKey = "recordingsFolder";
    static constexpr int refreshMs = 3000;

    RecorderModel(TaskStore *store, TranscriptionQueue *queue, Preference *preference, QObject *parent = nullptr);
    ~RecorderModel() override;

    // $XDG_DATA_HOME/Parlune/Recordings, unless the settings name another folder.
    QString recordingsFolder() const;
    QString recordingsFolderText() const;
    QUrl recordingsFolderUrl() const;
    bool isRecordingsFolderChosen() const;
    const QString &folderError() const { return m_folderError; }
    // Takes a folder for the recordings that follow, if it is one the
    // program can write to (made when missing); else keeps the current one
    // and says why in folderError.
    Q_INVOKABLE void chooseRecordingsFolder(const QUrl &folder);
    Q_INVOKABLE void useDefaultRecordingsFolder();

    QStringList inputNames() const;
    const QList<AudioInput> &inputs() const { return m_inputs; }
    int inputIndex() const { return m_inputIndex; }
    void setInputIndex(int index);
    int languageIndex() const { return m_languageIndex; }
    void setLanguageIndex(int index);
    bool isAvailable() const { return !m_inputs.isEmpty() && m_unavailable.isEmpty(); }
    QString unavailableReason() const;
    bool isRecording() const { return m_recording != nullptr; }
    bool isOpening() const { return m_recording && m_recording->isOpening(); }
    bool isPaused() const { return m_recording && m_recording->isPaused(); }
    double level() const { return m_level; }
    QString elapsedText() const;
    double elapsedSeconds() const { return m_seconds; }
    const QStringList &lines() const { return m_lines; }
    const QString &heard() const { return m_heard; }
    bool isBehind() const { return m_behind; }
    const QString &message() const { return m_message; }

    // Asks the sound server for its inputs again, on a thread of its own;
    // inputsChanged follows. Done every few seconds while nothing records,
    // so inputs that come or go show.
    Q_INVOKABLE void refreshInputs();
    Q_INVOKABLE void start();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void dismissMessage();

    // Recordings a killed process left are added to the list, not started.
    void recoverUnfinished();
    // The end of the program: a running recording is finished and kept now.
    void shutDown();

Q_SIGNALS:
    void inputsChanged();
    void inputIndexChanged();
    void languageIndexChanged();
    void recordingChanged();
    void pausedChanged();
    void levelChanged();
    void linesChanged();
    void messageChanged();
    void recordingsFolderChanged();
    // A recording ended and its task is in the list.
    void recordingAdded(const QString &taskId);

private:
    void setMessage(const QString &message);
    void takeInputs(const std::optional<QList<AudioInput>> &found, const QString &error);
    void keep(const LiveRecording::Outcome &outcome);
    void ended();

    TaskStore *m_store;
    TranscriptionQueue *m_queue;
    Preference *m_preference;
    QList<AudioInput> m_inputs;
    QString m_unavailable;
    int m_inputIndex = -1;
    int m_languageIndex = 0;
    std::unique_ptr<LiveRecording> m_recording;
    SourceAudio m_recordingLanguage;
    double m_level = 0;
    double m_seconds = 0;
    QStringList m_lines;
    QString m_heard;
    bool m_behind = false;
    QString m_message;
    QString m_folderError;
    // The listing's thread, one at a time; a refresh asked meanwhile follows it.
    std::jthread m_lister;
    bool m_listing = false;
    bool m_listAgain = false;
    QTimer m_refreshTimer;
};
