#include "VocabularyModel.h"

#include "engine/TranscriptionController.h"
#include "engine/TranscriptionQueue.h"
#include "engine/WhisperContext.h"
#include "model/Preference.h"

VocabularyModel::VocabularyModel(Preference *preference, TranscriptionQueue *queue, QObject *parent)
    : QObject(parent),
      m_preference(preference),
      m_queue(queue)
{
    connect(m_preference, &Preference::vocabularyChanged, this, [this] {
        recount();
        Q_EMIT textChanged();
    });
    // Another model counts differently.
    connect(m_queue, &TranscriptionQueue::engineReloaded, this, &VocabularyModel::recount);
    recount();
}

QString VocabularyModel::text() const
{
    return m_preference->vocabulary();
}

void VocabularyModel::setText(const QString &text)
{
    m_preference->setVocabulary(text);
}

QString VocabularyModel::countText() const
{
    if (!isCounted())
        //: settings, under the vocabulary: no model is loaded to count its tokens
        return tr("Counted once a speech model is loaded");
    if (isOverLimit())
        //: settings, under the vocabulary: %1 tokens of at most %2; the start would be dropped
        return tr("%1 of %2 tokens: too long, the model would leave out its start").arg(m_count).arg(m_limit);
    //: settings, under the vocabulary: its length in the model's tokens
    return tr("%1 of %2 tokens").arg(m_count).arg(m_limit);
}

void VocabularyModel::recount()
{
    const auto &controller = m_queue->transcriptionController();
    const std::shared_ptr<WhisperContext> context = controller ? controller->whisperContext() : nullptr;
    // Tokenizing reads the model's vocabulary only: a few microseconds, and
    // safe beside a run on the same model.
    const int limit = context ? context->promptTokenLimit() : 0;
    const int count = context ? context->promptTokenCount(m_preference->vocabulary()) : 0;
    if (limit == m_limit && count == m_count)
        return;
    m_limit = limit;
    m_count = count;
    Q_EMIT countChanged();
}
