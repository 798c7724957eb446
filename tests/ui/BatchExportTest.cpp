#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BatchExport.h"
#include "export/OutputFormats.h"
#include "library/TranscriptionLibrary.h"
#include "model/TaskStore.h"
#include "support/TestSupport.h"

using State = TranscriptionTask::State;

namespace {

// A store of finished tasks (their transcriptions in memory unless told) and
// a library that keeps nothing, as the window has them without keeping.
class BatchExportTest : public testing::Test {
protected:
    QString add(const QString &path, State state = State::done(), bool inMemory = true)
    {
        TranscriptionTask task = TestSupport::task(QFileInfo(path).fileName(), state);
        task.fileURL = QUrl::fromLocalFile(path);
        const Transcription transcription =
            TestSupport::transcription({TestSupport::segment(0, 0, 150, QStringLiteral(" Good morning.")),
                                        TestSupport::segment(1, 150, 320, QStringLiteral(" Let us begin."))},
                                       QFileInfo(path).fileName());
        if (state.is(State::Kind::done) && inMemory)
            store.append(task, std::make_shared<const Transcription>(transcription));
        else
            store.append(task);
        return task.id.toString(QUuid::WithoutBraces);
    }
    // Starts the export and waits for its end.
    bool exportTo(const QStringList &ids, const QStringList &formats, const QString &folder)
    {
        QSignalSpy finished(&batch, &BatchExport::finished);
        batch.start(ids, formats, QUrl::fromLocalFile(folder));
        return (!finished.isEmpty() || finished.wait(20000)) && !batch.isRunning();
    }
    QString folder(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TaskStore store;
    TranscriptionLibrary library{QString(), false};
    BatchExport batch{&store, &library};
};

} // namespace

// Every format chosen, for each finished task, named as parlune-cli names
// them and with the bytes it writes; tasks that are not finished are left out.
TEST_F(BatchExportTest, WritesEveryFormatOfEachFinishedTaskAsTheToolDoes)
{
    const QStringList ids{add(QStringLiteral("/media/Interview.m4a")), add(QStringLiteral("/media/Keynote.mp4")),
                          add(QStringLiteral("/media/Waiting.wav"), State::queued())};
    const QString out = folder(QStringLiteral("out/nested"));
    ASSERT_TRUE(exportTo(ids, {QStringLiteral("txt"), QStringLiteral("srt"), QStringLiteral("paragraph")}, out));
    EXPECT_TRUE(batch.problems().isEmpty()) << qPrintable(batch.problems().join(u'\n'));
    EXPECT_EQ(batch.summary(), QStringLiteral("2 transcriptions exported to %1.").arg(out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("Interview.paragraph.txt"), QStringLiteral("Interview.srt"),
                           QStringLiteral("Interview.txt"), QStringLiteral("Keynote.paragraph.txt"),
                           QStringLiteral("Keynote.srt"), QStringLiteral("Keynote.txt")}))
        << "nothing half-written is left";
    QString error;
    for (const QString &format : {QStringLiteral("txt"), QStringLiteral("srt")}) {
        const OutputFormats one = *OutputFormats::parse(format, &error);
        const auto expected =
            one.firstFormatBytes(*store.transcription(QUuid::fromString(ids.first())), QStringLiteral("Interview"));
        EXPECT_EQ(
            TestSupport::readFile(QDir(out).filePath(OutputFormats::fileName(format, QStringLiteral("Interview")))),
            std::get<QByteArray>(expected))
            << qPrintable(format);
    }
    EXPECT_TRUE(TestSupport::readFile(QDir(out).filePath(QStringLiteral("Interview.txt"))).endsWith('\n'));
}

// What the tool refuses is refused here too, before anything is written;
// a file that cannot be written is named with its transcription, and the
// others are written all the same.
TEST_F(BatchExportTest, ReportsEveryProblemWithTheTranscriptionItConcerns)
{
    struct Case {
        const char *what;
        QStringList files;
        QString folderName;
        std::function<void(const QString &folder)> prepare;
        QStringList problems; // each a part of one problem line, in order
        QString summary;
        QStringList written;
    };
    const QList<Case> cases{
        {"two recordings that would write one file",
         {QStringLiteral("/a/Talk.wav"), QStringLiteral("/b/talk.WAV")},
         QStringLiteral("clash"),
         [](const QString &) {},
         {QStringLiteral("Talk.wav and talk.WAV would both be written as talk.txt")},
         QStringLiteral("Nothing was exported."),
         {}},
        {"a folder that cannot be made",
         {QStringLiteral("/a/Talk.wav")},
         QStringLiteral("file/below"),
         [this](const QString &) { TestSupport::writeFile(folder(QStringLiteral("file")), "not a folder"); },
         {QStringLiteral("the output folder cannot be made")},
         QStringLiteral("Nothing was exported."),
         {}},
        {"one file in the way",
         {QStringLiteral("/a/Talk.wav"), QStringLiteral("/a/Keynote.mp4")},
         QStringLiteral("blocked"),
         [](const QString &out) { QDir(out).mkpath(QStringLiteral("Keynote.txt")); },
         {QStringLiteral("Keynote.mp4: ")},
         QStringLiteral("1 of 2 transcriptions exported to %1."),
         {QStringLiteral("Keynote.txt"), QStringLiteral("Talk.txt")}},
        {"a transcription the library cannot give back",
         {QStringLiteral("/a/Talk.wav"), QStringLiteral("/a/Gone.wav")},
         QStringLiteral("unread"),
         [](const QString &) {},
         {QStringLiteral("Gone.wav: The library is not kept.")},
         QStringLiteral("1 of 2 transcriptions exported to %1."),
         {QStringLiteral("Talk.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        while (store.count() > 0)
            store.remove(store.tasks().first().id);
        QStringList ids;
        for (const QString &file : c.files)
            ids.append(add(file, State::done(), !file.contains(QStringLiteral("Gone"))));
        const QString out = folder(c.folderName);
        c.prepare(out);
        ASSERT_TRUE(exportTo(ids, {QStringLiteral("txt")}, out));
        ASSERT_EQ(batch.problems().size(), c.problems.size()) << qPrintable(batch.problems().join(u'\n'));
        for (qsizetype i = 0; i < c.problems.size(); ++i)
            EXPECT_TRUE(batch.problems().at(i).contains(c.problems.at(i))) << qPrintable(batch.problems().at(i));
        EXPECT_EQ(batch.summary(), c.summary.contains(u'%') ? c.summary.arg(out) : c.summary);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), c.written);
    }
}
