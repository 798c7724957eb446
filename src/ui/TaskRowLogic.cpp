#include "TaskRowLogic.h"

#include <QFileInfo>

#include <algorithm>

namespace TaskRowLogic {

using Kind = TranscriptionTask::State::Kind;

ActionControl actionControl(const TranscriptionTask &task)
{
    switch (task.state.kind()) {
    case Kind::notStarted:
    case Kind::canceled: return task.fileType.isSupported() ? ActionControl::transcribe : ActionControl::none;
    case Kind::queued:
    case Kind::loading:
    case Kind::progress: return ActionControl::cancel;
    case Kind::error: return ActionControl::error;
    case Kind::done: return ActionControl::none;
    }
    return ActionControl::none;
}

QString actionControlName(ActionControl control)
{
    switch (control) {
    case ActionControl::none: return QStringLiteral("none");
    case ActionControl::transcribe: return QStringLiteral("transcribe");
    case ActionControl::cancel: return QStringLiteral("cancel");
    case ActionControl::error: return QStringLiteral("error");
    }
    return QStringLiteral("none");
}

ProgressBar progressBar(const TranscriptionTask &task)
{
    ProgressBar bar;
    if (task.state.is(Kind::loading)) {
        bar.visible = true;
    } else if (task.state.is(Kind::progress)) {
        bar.visible = true;
        // NaN fails both comparisons and must not reach the bar's width.
        const double fraction = task.state.fraction();
        bar.value = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    }
    bar.indeterminate = bar.visible && bar.value == 0;
    return bar;
}

std::optional<double> progressValue(const TranscriptionTask &task)
{
    if (task.state.is(Kind::progress))
        return task.state.fraction();
    return std::nullopt;
}

QString baseName(const TranscriptionTask &task)
{
    return QFileInfo(task.fileName()).completeBaseName();
}

QString shownName(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code)); // the Control Pictures block: ␀ … ␟
        else if (code == 0x7f)
            c = QChar(char16_t(0x2421)); // ␡
        else if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter; // C1 controls have no pictures
    }
    return shown;
}

} // namespace TaskRowLogic
