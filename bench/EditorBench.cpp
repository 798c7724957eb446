// Correcting a long transcription: bench/run.sh editor runs it.
//
//   parlune-bench-editor FOLDER RUNS SEGMENTS
//
// A library in FOLDER with one stored transcription of SEGMENTS segments
// (with their tokens; every fourth segment says "Zürich"). Each run opens it
// as the transcription screen does (read back, segment list filled, editor
// ready), changes one segment's text and waits until the library has it
// (the first edit keeps the engine's result aside as well), changes another,
// and replaces every "Zürich" at once, stored as well. Medians over RUNS,
// one a line as "LABEL SECONDS".
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <random>

#include "BenchOutput.h"
#include "DetailViewModel.h"
#include "TranscriptionEditor.h"
#include "library/LibraryDatabase.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"

namespace {

Transcription longTranscription(int segments)
{
    std::mt19937 random(11);
    const QStringList words = QStringLiteral("the budget meeting was about the quarter and the team plan for "
                                             "next year with Müller and García in the office")
                                  .split(u' ');
    Transcription t;
    t.id = QUuid::createUuid();
    t.fileName = QStringLiteral("Conference.m4a");
    for (int s = 0; s < segments; ++s) {
        Segment segment;
        segment.index = segment.id = s;
        segment.startTime = s * 300;
        segment.endTime = s * 300 + 280;
        const int count = 8 + int(random() % 6);
        for (int w = 0; w < count; ++w) {
            const QString word =
                u' ' + (s % 4 == 0 && w == 3 ? QStringLiteral("Zürich") : words.at(random() % words.size()));
            segment.text += word;
            Token token;
            token.text = word;
            token.index = w;
            token.data.startTime = segment.startTime + w * 20;
            token.data.endTime = token.data.startTime + 18;
            segment.tokens.append(token);
        }
        t.segments.append(std::move(segment));
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: parlune-bench-editor FOLDER RUNS SEGMENTS\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("library.sqlite"));
    const int runs = std::max(1, std::atoi(argv[2]));
    const int segments = std::max(4, std::atoi(argv[3]));
    QFile::remove(path);
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Conference.m4a"));
    task.fileType = TranscriptionTask::FileType::audio(QStringLiteral("m4a"));
    task.duration = segments * 3.0;
    task.state = TranscriptionTask::State::done();
    {
        LibraryDatabase database(path);
        if (!database.putFinished(task, longTranscription(segments))) {
            std::fprintf(stderr, "the library could not be written\n");
            return 1;
        }
    }

    std::vector<double> opening, editing, editingAgain, replacing;
    for (int run = 0; run < runs; ++run) {
        TaskStore store;
        TranscriptionLibrary library(path, true);
        library.follow(&store);
        QSignalSpy listed(&library, &TranscriptionLibrary::loadedChanged);
        if (!library.isLoaded() && !listed.wait(30000))
            return 1;

        QElapsedTimer clock;
        clock.start();
        DetailViewModel detail;
        QSignalSpy loaded(&detail, &DetailViewModel::loadedChanged);
        detail.setStore(&store);
        detail.setLibrary(&library);
        detail.setTaskId(task.id.toString(QUuid::WithoutBraces));
        detail.componentComplete();
        if (!detail.isLoaded() && !loaded.wait(30000))
            return 1;
        opening.push_back(double(clock.nsecsElapsed()) / 1e9);

        TranscriptionEditor *editor = detail.editor();
        QSignalSpy stored(&library, &TranscriptionLibrary::stored);
        clock.restart();
        const int middle = segments / 2;
        editor->beginEditing(middle);
        editor->setDraftText(QStringLiteral("The budget meeting was about the next quarter, run %1.").arg(run));
        editor->commitEditing();
        (void)detail.transcriptText();
        if (!stored.wait(30000))
            return 1;
        editing.push_back(double(clock.nsecsElapsed()) / 1e9);
        // A later edit: the engine's result is kept aside already.
        stored.clear();
        clock.restart();
        const int third = segments / 3;
        editor->beginEditing(third);
        editor->setDraftText(QStringLiteral("And the team plan, run %1.").arg(run));
        editor->commitEditing();
        (void)detail.transcriptText();
        if (!stored.wait(30000))
            return 1;
        editingAgain.push_back(double(clock.nsecsElapsed()) / 1e9);

        editor->setFindText(QStringLiteral("Zürich"));
        editor->setReplaceText(QStringLiteral("Zurich"));
        const int matches = editor->matchCount();
        stored.clear();
        clock.restart();
        const int replaced = editor->replaceAll();
        (void)detail.transcriptText();
        if (!stored.wait(30000))
            return 1;
        replacing.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (replaced != matches || matches < segments / 4 - 1 || editor->undoStack()->count() != 3) {
            std::fprintf(stderr, "replaced %d, %d undo steps\n", replaced, editor->undoStack()->count());
            return 1;
        }
        // The next run starts from the engine's result again.
        editor->revertToOriginal();
        stored.clear();
        if (!stored.wait(30000))
            return 1;
    }
    print("open-editable", median(opening));
    print("first-edit-stored", median(editing));
    print("edit-stored", median(editingAgain));
    print("replace-all-stored", median(replacing));
    return 0;
}
