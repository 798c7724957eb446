#include "Preference.h"

Preference::Preference(std::shared_ptr<SettingsStore> store, const QString &defaultSettingsFile, QObject *parent)
    : QObject(parent),
      m_store(std::move(store))
{
    m_store->registerDefaultsFromFile(defaultSettingsFile);

    const QVariant stored = m_store->value(QLatin1String(sourceAudioKey));
    std::optional<SourceAudio> sourceAudio;
    if (stored.typeId() == QMetaType::QByteArray)
        sourceAudio = SourceAudio::fromJson(stored.toByteArray());
    m_defaultSourceAudio = SourceAudio::validated(sourceAudio.value_or(SourceAudio::autoDetect()));

    const QVariant format = m_store->value(QLatin1String(textFormatKey));
    m_textExportFormat = format.typeId() == QMetaType::QString && format.toString() == QLatin1String("paragraph")
                             ? TextFormat::paragraph
                             : TextFormat::transcript;

    const QVariant model = m_store->value(QLatin1String(speechModelKey));
    m_speechModel = model.typeId() == QMetaType::QString && !model.toString().trimmed().isEmpty()
                        ? model.toString().trimmed()
                        : QString::fromLatin1(defaultSpeechModel);

    const QVariant vocabulary = m_store->value(QLatin1String(vocabularyKey));
    m_vocabulary = vocabulary.typeId() == QMetaType::QString ? vocabulary.toString() : QString();
    const QVariant processor = m_store->value(QLatin1String(processorKey));
    m_processor = processor.typeId() == QMetaType::QString && !processor.toString().trimmed().isEmpty()
                      ? processor.toString().trimmed()
                      : QString::fromLatin1(defaultProcessor);

    // An INI file gives booleans back as text.
    const QVariant keep = m_store->value(QLatin1String(keepTranscriptionsKey));
    m_keepTranscriptions = !keep.isValid() || keep.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

Preference &Preference::shared()
{
    static Preference *instance = new Preference(std::make_shared<SettingsStore>());
    return *instance;
}

void Preference::setDefaultSourceAudio(const SourceAudio &value)
{
    m_defaultSourceAudio = value;
    Q_EMIT defaultSourceAudioChanged();
    const QByteArray json = value.toJson();
    if (json.isEmpty())
        m_store->remove(QLatin1String(sourceAudioKey));
    else
        m_store->setValue(QLatin1String(sourceAudioKey), json);
}

void Preference::setTextExportFormat(TextFormat value)
{
    m_textExportFormat = value;
    Q_EMIT textExportFormatChanged();
    m_store->setValue(QLatin1String(textFormatKey), rawValue(value));
}

void Preference::setSpeechModel(const QString &value)
{
    if (value.isEmpty() || value == m_speechModel)
        return;
    m_speechModel = value;
    m_store->setValue(QLatin1String(speechModelKey), value);
    Q_EMIT speechModelChanged();
}

void Preference::setProcessor(const QString &value)
{
    const QString processor = value.trimmed();
    if (processor.isEmpty() || processor == m_processor)
        return;
    m_processor = processor;
    m_store->setValue(QLatin1String(processorKey), processor);
    Q_EMIT processorChanged();
}

void Preference::setKeepTranscriptions(bool keep)
{
    if (keep == m_keepTranscriptions)
        return;
    m_keepTranscriptions = keep;
    m_store->setValue(QLatin1String(keepTranscriptionsKey), keep);
    Q_EMIT keepTranscriptionsChanged();
}

void Preference::setVocabulary(const QString &value)
{
    if (value == m_vocabulary)
        return;
    m_vocabulary = value;
    if (value.isEmpty())
        m_store->remove(QLatin1String(vocabularyKey));
    else
        m_store->setValue(QLatin1String(vocabularyKey), value);
    Q_EMIT vocabularyChanged();
}
