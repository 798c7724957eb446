#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class SettingsStore;

// Asks for a store review once per application version, after transcriptions
// finish: each change of the number of finished tasks (never the first value)
// to at least one, in a version not asked in before, remembers the version at
// once and asks 1.5 seconds later.
class ReviewRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainScreenModel.review watches the main screen's queue.")

public:
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds delay{1500};

    // `version` is the application's short version ("unknown" when it has
    // none); `doneCount` the count already shown, which asks for nothing.
    ReviewRequest(SettingsStore &store, QString version, int doneCount, QObject *parent = nullptr);

    // Runs the request later on this thread; a timer unless tests replace it.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    QString lastPromptedVersion() const;

public Q_SLOTS:
    void setDoneCount(int count);

Q_SIGNALS:
    // The moment to show the review prompt.
    void requested();

private:
    SettingsStore &m_store;
    QString m_version;
    int m_doneCount;
    Scheduler m_scheduler;
};
