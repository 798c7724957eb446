#pragma once

#include <QObject>

#include <memory>

#include "SettingsStore.h"
#include "SourceAudio.h"
#include "TextFormat.h"

// The user's lasting choices that the screens share: the language new files
// are transcribed in, the layout of the running-text view, the speech
// model the engine loads and the processor it runs on.
class Preference : public QObject {
    Q_OBJECT
    Q_PROPERTY(SourceAudio defaultSourceAudio READ defaultSourceAudio WRITE setDefaultSourceAudio NOTIFY
                   defaultSourceAudioChanged)
    Q_PROPERTY(QString textExportFormat READ textExportFormatName NOTIFY textExportFormatChanged)
    Q_PROPERTY(QString speechModel READ speechModel WRITE setSpeechModel NOTIFY speechModelChanged)
    Q_PROPERTY(QString vocabulary READ vocabulary WRITE setVocabulary NOTIFY vocabularyChanged)
    Q_PROPERTY(QString processor READ processor WRITE setProcessor NOTIFY processorChanged)
    Q_PROPERTY(
        bool keepTranscriptions READ keepTranscriptions WRITE setKeepTranscriptions NOTIFY keepTranscriptionsChanged)

public:
    static constexpr const char *sourceAudioKey = "sourceAudio";
    static constexpr const char *textFormatKey = "textFormat";
    static constexpr const char *detailViewModeKey = "detailViewMode";
    static constexpr const char *lastReviewRequestVersionKey = "lastReviewRequestVersion";
    static constexpr const char *speechModelKey = "speechModel";
    static constexpr const char *keepTranscriptionsKey = "keepTranscriptions";
    static constexpr const char *vocabularyKey = "vocabulary";
    static constexpr const char *processorKey = "processor";
    // Automatic: a discrete GPU, then an integrated one, then the CPU.
    static constexpr const char *defaultProcessor = "auto";
    // The speech model used when neither the store nor the defaults name one.
    static constexpr const char *defaultSpeechModel = "base-q5_1";

    // Registers DefaultSettings.plist with the store, then loads the values.
    explicit Preference(std::shared_ptr<SettingsStore> store,
                        const QString &defaultSettingsFile = SettingsStore::defaultSettingsFile(),
                        QObject *parent = nullptr);

    // The one instance over the user's store, made on first use (main thread).
    static Preference &shared();

    SourceAudio defaultSourceAudio() const { return m_defaultSourceAudio; }
    void setDefaultSourceAudio(const SourceAudio &value);

    TextFormat textExportFormat() const { return m_textExportFormat; }
    void setTextExportFormat(TextFormat value);
    QString textExportFormatName() const { return rawValue(m_textExportFormat); }

    // A catalogue name ("base-q5_1") or the absolute path of a model file.
    QString speechModel() const { return m_speechModel; }
    void setSpeechModel(const QString &value);

    // Names and terms as they are spelled, given to every run as the
    // engine's initial prompt; empty: none.
    QString vocabulary() const { return m_vocabulary; }
    void setVocabulary(const QString &value);
    // "auto", "cpu" or a device's name ("Vulkan0"): where the engine runs.
    QString processor() const { return m_processor; }
    void setProcessor(const QString &value);

    // Whether the task list and its transcriptions are kept in the library
    // after quitting; without, the library writes nothing at all.
    bool keepTranscriptions() const { return m_keepTranscriptions; }
    void setKeepTranscriptions(bool keep);

    SettingsStore &store() const { return *m_store; }

Q_SIGNALS:
    void defaultSourceAudioChanged();
    void textExportFormatChanged();
    void speechModelChanged();
    void processorChanged();
    void keepTranscriptionsChanged();
    void vocabularyChanged();

private:
    std::shared_ptr<SettingsStore> m_store;
    SourceAudio m_defaultSourceAudio;
    TextFormat m_textExportFormat = TextFormat::transcript;
    QString m_speechModel;
    QString m_processor;
    bool m_keepTranscriptions = true;
    QString m_vocabulary;
};
