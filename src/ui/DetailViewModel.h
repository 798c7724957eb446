#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <memory>

#include "SegmentListModel.h"
#include "TranscriptionEditor.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "model/Transcription.h"

class Preference;

// The screen of one finished transcription: the summary line, the running
// text in the chosen layout, which of text or segment browser is shown, and
// whether the export sheet is up. The transcription is the store's own (the
// library reads it in when the store has it no longer); the screen holds it
// while it is open. A search that led here names the first segment and the
// place in the text where it matches. A recording that moved or went is
// missing: the text still shows and exports, and `locate` names its new place.
class DetailViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The store holding the task, and the library that reads it in.
    Q_PROPERTY(TaskStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(TranscriptionLibrary *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY taskIdChanged)
    // What was searched for when the screen was opened from a hit.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // The export base name: the media file's name without its extension.
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loadedChanged)
    // Why the transcription could not be read from the library; empty while all is well.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
    // "02:05 · 312 words · 1734 characters"
    Q_PROPERTY(QString summary READ summary NOTIFY loadedChanged)
    Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY loadedChanged)
    Q_PROPERTY(SegmentListModel *segments READ segments CONSTANT)
    // The corrections of this transcription.
    Q_PROPERTY(TranscriptionEditor *editor READ editor CONSTANT)
    // The speakers named in the transcription, in the order they first speak.
    Q_PROPERTY(QStringList speakers READ speakers NOTIFY loadedChanged)
    // The media file, or empty when it is gone.
    Q_PROPERTY(QUrl audioUrl READ audioUrl NOTIFY audioUrlChanged)
    Q_PROPERTY(bool isRecordingMissing READ isRecordingMissing NOTIFY audioUrlChanged)
    // The recording's file name, for "Locate…".
    Q_PROPERTY(QString recordingName READ recordingName NOTIFY audioUrlChanged)
    // Where the search that led here matches: a segment's id (or -1; a QML
    // number holds any id exactly), and a stretch of transcriptText (start -1
    // when nothing).
    Q_PROPERTY(double focusSegmentId READ focusSegmentIdNumber NOTIFY focusChanged)
    Q_PROPERTY(int focusTextStart READ focusTextStart NOTIFY focusChanged)
    Q_PROPERTY(int focusTextLength READ focusTextLength NOTIFY focusChanged)
    // The plain text in the layout the preference names.
    Q_PROPERTY(QString transcriptText READ transcriptText NOTIFY transcriptTextChanged)
    Q_PROPERTY(bool isParagraphLayout READ isParagraphLayout NOTIFY transcriptTextChanged)
    // "transcript" or "segments", kept in the settings for every detail screen.
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool isPresentedExport READ isPresentedExport WRITE setPresentedExport NOTIFY isPresentedExportChanged)
    // The window's width decides between the regular and the compact layout.
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(bool isRegularWidth READ isRegularWidth NOTIFY isRegularWidthChanged)
    // What fills the screen below the summary: "transcript", "regularBrowser"
    // or "compactBrowser".
    Q_PROPERTY(QString content READ content NOTIFY contentChanged)

public:
    // Wider than this is a regular-width screen.
    static constexpr qreal regularWidthThreshold = 700;

    explicit DetailViewModel(QObject *parent = nullptr);

    TaskStore *store() const { return m_store; }
    void setStore(TaskStore *store);
    TranscriptionLibrary *library() const { return m_library; }
    void setLibrary(TranscriptionLibrary *library);
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName);

    // Shows this transcription (instead of a task's); the first one given sticks.
    void setTranscription(const Transcription &transcription, const QUrl &audioUrl);
    // Another preference than the shared one (tests).
    void setPreference(Preference *preference);

    bool isLoaded() const { return m_transcription != nullptr; }
    QString loadError() const { return m_loadError; }
    const Transcription &transcription() const;
    QString summary() const;
    bool hasSegments() const { return isLoaded() && !m_transcription->segments.isEmpty(); }
    SegmentListModel *segments() const { return m_segments; }
    TranscriptionEditor *editor() const { return m_editor; }
    // The segment whose text is at this place of transcriptText, or -1.
    Q_INVOKABLE double segmentAtTextPosition(int position) const;
    // Where the segment's text starts in transcriptText, or -1.
    Q_INVOKABLE int textPositionOfSegment(double segmentId) const;
    QUrl audioUrl() const { return m_audioUrl; }
    bool isRecordingMissing() const;
    QString recordingName() const;
    qint64 focusSegmentId() const { return m_focusSegmentId; }
    double focusSegmentIdNumber() const { return double(m_focusSegmentId); }
    int focusTextStart() const { return m_focusTextStart; }
    int focusTextLength() const { return m_focusTextLength; }
    // The recording is at `url` now: the task keeps the new place. False
    // (with the reason in `locateError`) when it is no file.
    Q_INVOKABLE bool locate(const QUrl &url);
    // Gives speaker `from` the name `to` everywhere in the transcription at
    // once, kept through the task store in the library. False when nothing
    // changed (no such speaker, or an empty name).
    Q_INVOKABLE bool renameSpeaker(const QString &from, const QString &to);
    QStringList speakers() const;
    // The excerpt player's "Locate…": the screen opens its file dialog.
    Q_INVOKABLE void requestLocate() { Q_EMIT locateRequested(); }
    QString transcriptText() const;
    bool isParagraphLayout() const;
    QString viewMode() const;
    void setViewMode(const QString &mode);
    bool isPresentedExport() const { return m_presentedExport; }
    void setPresentedExport(bool presented);
    qreal availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(qreal width);
    bool isRegularWidth() const { return m_availableWidth > regularWidthThreshold; }
    QString content() const;

    // The pieces of the summary line.
    static qsizetype wordCount(const QString &text);
    static qsizetype characterCount(const QString &text);
    static QString summaryLine(const Transcription &transcription);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void storeChanged();
    void libraryChanged();
    void taskIdChanged();
    void searchTextChanged();
    void fileNameChanged();
    void loadedChanged();
    void loadErrorChanged();
    void audioUrlChanged();
    void focusChanged();
    // "Locate…" chose something that is not a readable file.
    void locateFailed(const QString &reason);
    void locateRequested();
    void transcriptTextChanged();
    void viewModeChanged();
    void isPresentedExportChanged();
    void availableWidthChanged();
    void isRegularWidthChanged();
    void contentChanged();

private:
    Preference &preference() const;
    void load();
    void taskUpdated(const QUuid &id);
    void findFocus();
    void setRecording(const QUrl &url);
    void opened(const TranscriptionTask &task);
    void edited(const TranscriptionEdits::SegmentChange &change);
    // Where each segment with text starts in transcriptText, in order.
    const QList<std::pair<int, qint64>> &segmentPlaces() const;

    QPointer<TaskStore> m_store;
    QPointer<TranscriptionLibrary> m_library;
    QString m_taskId;
    QString m_searchText;
    QString m_fileName;
    bool m_complete = false;
    bool m_requested = false;
    std::shared_ptr<const Transcription> m_transcription;
    QString m_loadError;
    QUrl m_recordingUrl;
    QUrl m_audioUrl;
    qint64 m_focusSegmentId = -1;
    int m_focusTextStart = -1;
    int m_focusTextLength = 0;
    SegmentListModel *m_segments;
    TranscriptionEditor *m_editor;
    mutable std::optional<QList<std::pair<int, qint64>>> m_segmentPlaces;
    QPointer<Preference> m_preference;
    mutable std::optional<QString> m_viewMode;
    bool m_presentedExport = false;
    qreal m_availableWidth = 0;
};
