#include <QSet>

#include <gtest/gtest.h>

#include "model/TranscriptionTask.h"

using FileType = TranscriptionTask::FileType;
using State = TranscriptionTask::State;

namespace {

TranscriptionTask makeTask(State state)
{
    TranscriptionTask task;
    task.id = QUuid::createUuid();
    task.fileType = FileType::audio(QStringLiteral("mp3"));
    task.fileSize = 1234;
    task.duration = 12.5;
    task.fileURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp3"));
    task.state = std::move(state);
    return task;
}

} // namespace

TEST(TranscriptionTaskTest, decidesFileTypeByExtensionKeepingItsCase)
{
    const struct {
        const char *name;
        FileType expected;
    } cases[] = {
        {"a.mp3", FileType::audio("mp3")},
        {"b.M4A", FileType::audio("M4A")},
        {"c.ogg", FileType::audio("ogg")},
        {"d.wav", FileType::audio("wav")},
        {"x.CaF", FileType::audio("CaF")},
        {"y.aac", FileType::audio("aac")},
        {"e.mp4", FileType::movie("mp4")},
        {"f.mov", FileType::movie("mov")},
        {"clip.MOV", FileType::movie("MOV")},
        {"g.txt", FileType::unsupported("txt")},
        {"h.flac", FileType::audio("flac")},
        {"noextension", FileType::unsupported("")},
        {"i.opus", FileType::audio("opus")},
        {"j.OGA", FileType::audio("OGA")},
        {"k.wma", FileType::audio("wma")},
        {"l.webm", FileType::movie("webm")},
        {"m.mkv", FileType::movie("mkv")},
        {"n.AVI", FileType::movie("AVI")},
        {"o.m4v", FileType::movie("m4v")},
        {"p.doc", FileType::unsupported("doc")},
        {"/dir.mp3/plain", FileType::unsupported("")},
        {".mp3", FileType::unsupported("")},
        {"archive.mp3.zip", FileType::unsupported("zip")},
        {"two.dots.wav", FileType::audio("wav")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileType::forFileName(QString::fromUtf8(c.name)), c.expected) << c.name;
    // The lists the file dialogs offer are the ones the rule accepts.
    for (const QString &extension : FileType::audioExtensions())
        EXPECT_EQ(FileType::forFileName(QStringLiteral("x.") + extension.toUpper()).kind, FileType::Kind::audio);
    for (const QString &extension : FileType::videoExtensions())
        EXPECT_EQ(FileType::forFileName(QStringLiteral("x.") + extension).kind, FileType::Kind::movie);
}

TEST(TranscriptionTaskTest, stateTestsFollowTheState)
{
    const struct {
        State state;
        bool startable, active, canceled;
    } cases[] = {
        {State::notStarted(), true, false, false}, {State::queued(), false, true, false},
        {State::loading(), false, true, false},    {State::progress(0.3), false, true, false},
        {State::done(), false, false, false},      {State::error(QStringLiteral("bad")), false, false, false},
        {State::canceled(), true, false, true},
    };
    for (const auto &c : cases) {
        const TranscriptionTask task = makeTask(c.state);
        EXPECT_EQ(task.isStartable(), c.startable) << int(c.state.kind());
        EXPECT_EQ(task.isActive(), c.active) << int(c.state.kind());
        EXPECT_EQ(task.isCanceled(), c.canceled) << int(c.state.kind());
    }
}

TEST(TranscriptionTaskTest, aNewTaskHasNoLanguage)
{
    const TranscriptionTask task = makeTask(State::notStarted());
    EXPECT_FALSE(task.sourceAudio.has_value());
    EXPECT_TRUE(task.isStartable());
    EXPECT_FALSE(task.isActive());
}

TEST(TranscriptionTaskTest, equalityCoversEveryField)
{
    const TranscriptionTask a = makeTask(State::notStarted());
    TranscriptionTask b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    b.id = QUuid::createUuid();
    EXPECT_NE(a, b) << "same fields, different ids";

    b = a;
    b.fileType = FileType::audio(QStringLiteral("MP3"));
    EXPECT_NE(a, b) << "extensions compare exactly";

    b = a;
    b.sourceAudio = SourceAudio::autoDetect();
    EXPECT_NE(a, b) << "absent language equals only absent";

    b = a;
    b.fileSize = 1;
    EXPECT_NE(a, b);
}

TEST(TranscriptionTaskTest, statesCompareCaseAndPayload)
{
    EXPECT_EQ(State::progress(0.5), State::progress(0.5));
    EXPECT_NE(State::progress(0.5), State::progress(0.6));
    EXPECT_NE(State::queued(), State::loading());
    EXPECT_EQ(State::error(QStringLiteral("x")), State::error(QStringLiteral("x")));
    EXPECT_NE(State::error(QStringLiteral("x")), State::error(QStringLiteral("y")));
    EXPECT_EQ(State::done(), State::done());

    const QSet<size_t> hashes{qHash(State::notStarted()), qHash(State::queued()),    qHash(State::loading()),
                              qHash(State::canceled()),   qHash(State::progress(0)), qHash(State::done())};
    EXPECT_EQ(hashes.size(), 6) << "payload-free cases hash by their position";
}
