#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Preference;
class TranscriptionQueue;

// Settings → Vocabulary: the names and terms every run starts from, counted
// as they are typed by the loaded model's own tokenizer against its limit
// (half its text context: 224 tokens). A vocabulary past the limit is kept,
// but flagged: the engine would drop its start.
class VocabularyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.vocabulary follows the preferences and the engine.")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int tokenCount READ tokenCount NOTIFY countChanged)
    Q_PROPERTY(int tokenLimit READ tokenLimit NOTIFY countChanged)
    Q_PROPERTY(bool counted READ isCounted NOTIFY countChanged)
    Q_PROPERTY(bool overLimit READ isOverLimit NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)

public:
    VocabularyModel(Preference *preference, TranscriptionQueue *queue, QObject *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    int tokenCount() const { return m_count; }
    int tokenLimit() const { return m_limit; }
    // Whether a model is loaded to count with.
    bool isCounted() const { return m_limit > 0; }
    bool isOverLimit() const { return isCounted() && m_count > m_limit; }
    // "12 of 224 tokens", or why there is no count.
    QString countText() const;

Q_SIGNALS:
    void textChanged();
    void countChanged();

private:
    void recount();

    Preference *m_preference;
    TranscriptionQueue *m_queue;
    int m_count = 0;
    int m_limit = 0;
};
