#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "ExportSheetModel.h"
#include "export/ExportController.h"
#include "export/ExportFile.h"
#include "media/MediaFixtures.h"
#include "model/TemporaryFolder.h"
#include "model/TranscriptionJson.h"
#include "support/TestSupport.h"

namespace {

Transcription sample(const QList<QString> &texts)
{
    Transcription t;
    t.id = QUuid::createUuid();
    t.fileName = QStringLiteral("Interview & more.m4a");
    qint64 start = 0;
    for (const QString &text : texts) {
        Segment s;
        s.index = t.segments.size();
        s.startTime = start;
        s.endTime = start + 250;
        s.text = text;
        t.segments.append(s);
        start += 300;
    }
    return t;
}

// Sets environment variables for its lifetime.
class ScopedEnvironment {
public:
    void set(const char *name, const QString &value)
    {
        m_previous.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_previous.rbegin(); it != m_previous.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Previous {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Previous> m_previous;
};

// Takes the desktop's "open" requests instead of starting a program.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

QString roleText(const ExportSheetModel &model, int row, int role)
{
    return model.data(model.index(row), role).toString();
}

// What the core encoders make of a transcription, item by item in sheet order.
QList<QByteArray> encoderBytes(const Transcription &transcription, const QString &baseName)
{
    const ExportController controller;
    const QList<ExportFile::Item> files = ExportFile::all(transcription, baseName, controller);
    return {
        controller.srtText(transcription).value_or(QString()).toUtf8(),
        controller.vttText(transcription).value_or(QString()).toUtf8(),
        controller.sbvText(transcription).value_or(QString()).toUtf8(),
        controller.csvText(transcription).value_or(QString()).toUtf8(),
        controller.plainText(transcription, TextFormat::transcript).toUtf8(),
        controller.plainText(transcription, TextFormat::paragraph).toUtf8(),
        controller.htmlText(transcription).toUtf8(),
        ExportFile::bytes(files.at(5)),
        TranscriptionJson::encode(transcription),
    };
}

} // namespace

TEST(ExportSheetModel, ListsNineItemsInTwoSections)
{
    ExportSheetModel model;
    EXPECT_EQ(ExportSheetModel::sectionTitles(),
              QStringList({QStringLiteral("Export Subtitle"), QStringLiteral("Export Transcription")}));
    EXPECT_EQ(ExportSheetModel::sectionDescriptions().at(0),
              QStringLiteral("Time-coded subtitles, for synching with an external player, video editor, or YouTube."));
    EXPECT_EQ(ExportSheetModel::sectionDescriptions().at(1),
              QStringLiteral("Sharing transcription in plain text format for sharing with colleagues, friends, or "
                             "posting online."));

    model.build(sample({QStringLiteral("Hello.")}), QStringLiteral("Interview 3"));
    const struct {
        const char *label;
        const char *previewTitle;
        int section;
        bool isFile;
        const char *mimeType;
        const char *suggested;
    } expected[] = {
        {"SRT", "SRT Export", 0, true, "application/x-subrip", "Interview 3.srt"},
        {"VTT", "VTT Export", 0, true, "text/vtt", "Interview 3.vtt"},
        {"SBV", "SBV Export", 0, true, "text/plain", "Interview 3.sbv"},
        {"CSV", "CSV Export", 0, true, "text/csv", "Interview 3.csv"},
        {"TXT (Transcript)", "", 1, false, "text/plain", "Interview 3.txt"},
        {"TXT (Paragraph)", "", 1, false, "text/plain", "Interview 3.paragraph.txt"},
        {"HTML", "HTML Export", 1, true, "text/html", "Interview 3.html"},
        {"PDF", "PDF Export", 1, true, "application/pdf", "Interview 3.pdf"},
        {"JSON", "JSON Export", 1, true, "application/json", "Interview 3.json"},
    };
    ASSERT_EQ(model.count(), 9);
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(roleText(model, row, ExportSheetModel::LabelRole), QLatin1String(expected[row].label));
        EXPECT_EQ(roleText(model, row, ExportSheetModel::PreviewTitleRole), QLatin1String(expected[row].previewTitle));
        EXPECT_EQ(model.data(model.index(row), ExportSheetModel::SectionRole).toInt(), expected[row].section);
        EXPECT_EQ(model.data(model.index(row), ExportSheetModel::IsFileRole).toBool(), expected[row].isFile);
        EXPECT_EQ(roleText(model, row, ExportSheetModel::MimeTypeRole), QLatin1String(expected[row].mimeType));
        EXPECT_EQ(roleText(model, row, ExportSheetModel::SuggestedFileNameRole),
                  QString::fromUtf8(expected[row].suggested));
    }
}

// Whatever way an item leaves the sheet (clipboard, file written on demand,
// Save As), the user gets exactly the bytes the encoders made (a saved text
// with a final line break).
TEST(ExportSheetModel, EveryItemReachesTheUserWithTheEncodersBytes)
{
    const QList<Transcription> transcriptions = {
        sample({QStringLiteral(" Hello world. "), QStringLiteral("Çà et là — «ok» 👍🏽"),
                QStringLiteral("two\nlines"), QStringLiteral("  ")}),
        sample({}), // no segments
        sample({QStringLiteral("")}), // the SBV encoder fails on an empty cue
    };
    QTemporaryDir saveDir;
    MediaFixtures::PrivateTemp temp;
    const QString baseName = QStringLiteral("Interview & more");

    for (const Transcription &transcription : transcriptions) {
        const QList<QByteArray> expected = encoderBytes(transcription, baseName);
        ExportSheetModel model;
        model.build(transcription, baseName);
        ASSERT_EQ(model.count(), 9);
        for (int row = 0; row < 9; ++row) {
            SCOPED_TRACE(qPrintable(roleText(model, row, ExportSheetModel::LabelRole)));
            EXPECT_EQ(model.bytes(row), expected.at(row));

            const QString target = saveDir.filePath(QStringLiteral("saved-%1").arg(row));
            ASSERT_TRUE(model.saveAs(row, QUrl::fromLocalFile(target))) << qPrintable(model.errorText());
            // A saved text ends with a line break, as the command-line tool's do.
            const bool isFile = model.data(model.index(row), ExportSheetModel::IsFileRole).toBool();
            const QByteArray saved = expected.at(row);
            EXPECT_EQ(TestSupport::readFile(target),
                      isFile || saved.isEmpty() || saved.endsWith('\n') ? saved : saved + '\n');

            if (model.data(model.index(row), ExportSheetModel::IsFileRole).toBool()) {
                const QString extension = roleText(model, row, ExportSheetModel::FileExtensionRole);
                const QUrl written = model.writeFile(row);
                // In the process's private folder, readable by this user only.
                EXPECT_EQ(written.toLocalFile(), QDir(TemporaryFolder::path()).filePath(baseName + u'.' + extension));
                EXPECT_TRUE(written.toLocalFile().startsWith(temp.path() + u'/'));
                EXPECT_EQ(QFileInfo(written.toLocalFile()).permissions() & 0x0077, QFileDevice::Permissions());
                EXPECT_EQ(QFileInfo(TemporaryFolder::path()).permissions() & 0x0077, QFileDevice::Permissions());
                EXPECT_EQ(TestSupport::readFile(written.toLocalFile()), expected.at(row));
                EXPECT_FALSE(model.copyText(row));
            } else {
                QGuiApplication::clipboard()->setText(QStringLiteral("before"));
                ASSERT_TRUE(model.copyText(row));
                EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), expected.at(row));
                EXPECT_TRUE(model.writeFile(row).isEmpty()) << "a text item makes no file";
            }
        }
    }
    // The texts of the empty transcription and the failed encoder are empty files.
    ExportSheetModel failing;
    failing.build(transcriptions.at(2), baseName);
    EXPECT_TRUE(failing.bytes(2).isEmpty());
    EXPECT_FALSE(failing.bytes(0).isEmpty());
}

TEST(ExportSheetModel, AWriteReplacesTheEarlierFileAndFailuresAreReported)
{
    MediaFixtures::PrivateTemp temp;
    const QString baseName = QStringLiteral("Interview 3");
    TestSupport::writeFile(QDir(TemporaryFolder::path()).filePath(QStringLiteral("Interview 3.srt")),
                           QByteArray("old content"));
    ExportSheetModel model;
    model.build(sample({QStringLiteral("New.")}), baseName);
    const QUrl written = model.writeFile(0);
    EXPECT_EQ(TestSupport::readFile(written.toLocalFile()), model.bytes(0));

    EXPECT_FALSE(model.saveAs(0, QUrl::fromLocalFile(temp.path() + QStringLiteral("/no/such/folder/x.srt"))));
    EXPECT_FALSE(model.errorText().isEmpty());
    EXPECT_TRUE(model.saveAs(0, QUrl::fromLocalFile(temp.path() + QStringLiteral("/saved.srt"))));
    EXPECT_TRUE(model.errorText().isEmpty());
    EXPECT_EQ(model.saveFolder(), QUrl::fromLocalFile(temp.path()));

    ExportSheetModel unnamed;
    unnamed.build(sample({QStringLiteral("x")}), QStringLiteral("a/b"));
    EXPECT_TRUE(unnamed.writeFile(0).isEmpty());
    EXPECT_FALSE(unnamed.errorText().isEmpty());
}

// Opening asks the desktop's associations first: a file type that nothing
// opens gets a message instead of silence.
TEST(ExportSheetModel, OpenHandsTheFileToTheDesktopOrSaysNothingOpensIt)
{
    // A desktop that knows one viewer, for SubRip files only.
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    ASSERT_TRUE(QDir(desktop.path()).mkpath(QStringLiteral("data/applications")));
    TestSupport::writeFile(desktop.filePath(QStringLiteral("data/applications/subtitle-viewer.desktop")),
                           "[Desktop Entry]\nType=Application\nName=Subtitle Viewer\nExec=true %f\n"
                           "MimeType=application/x-subrip;\n");
    TestSupport::writeFile(desktop.filePath(QStringLiteral("data/applications/mimeinfo.cache")),
                           "[MIME Cache]\napplication/x-subrip=subtitle-viewer.desktop;\n");
    ScopedEnvironment environment;
    environment.set("XDG_DATA_DIRS", desktop.filePath(QStringLiteral("data")));
    environment.set("XDG_DATA_HOME", desktop.filePath(QStringLiteral("home")));
    environment.set("XDG_CONFIG_HOME", desktop.filePath(QStringLiteral("config")));
    environment.set("XDG_CONFIG_DIRS", desktop.filePath(QStringLiteral("config")));
    MediaFixtures::PrivateTemp temp;
    OpenRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    ExportSheetModel model;
    model.build(sample({QStringLiteral("Hello.")}), QStringLiteral("Interview 3"));
    EXPECT_TRUE(model.open(0));
    EXPECT_TRUE(model.errorText().isEmpty());
    ASSERT_EQ(recorder.opened.size(), 1);
    // Opened from the process's private folder, never from the shared one.
    const QString privateFolder = TemporaryFolder::path();
    EXPECT_EQ(recorder.opened.first().toLocalFile(), QDir(privateFolder).filePath(QStringLiteral("Interview 3.srt")));
    EXPECT_EQ(TestSupport::readFile(recorder.opened.first().toLocalFile()), model.bytes(0));

    EXPECT_FALSE(model.open(1));
    EXPECT_EQ(model.errorText(), QStringLiteral("No application opens .vtt files"));
    EXPECT_FALSE(model.open(7));
    EXPECT_EQ(model.errorText(), QStringLiteral("No application opens .pdf files"));
    EXPECT_FALSE(model.open(4)) << "a text is copied or saved, not opened";
    EXPECT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(temp.entries(), QStringList{QFileInfo(privateFolder).fileName() + QStringLiteral("/Interview 3.srt")})
        << "nothing is written for nothing to open";
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// Qt's own save dialog hands back what was typed joined to its folder, as a
// bare path; a native dialog hands back a file URL.
TEST(ExportSheetModel, SaveAsWritesWhereTheUserTypedOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shown = dir.filePath(QStringLiteral("shown"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(shown) && QDir().mkpath(elsewhere) && QDir().mkpath(shown + QLatin1String("/sub")));
    const QUrl folder = QUrl::fromLocalFile(shown);
    ExportSheetModel model;
    model.build(sample({QStringLiteral("Hello.")}), QStringLiteral("Interview 3"));

    const struct {
        QUrl target;
        QString written;
    } honoured[] = {
        {QUrl::fromLocalFile(shown + QLatin1String("/native.srt")), shown + QLatin1String("/native.srt")},
        {QUrl(shown + QLatin1String("/typed name.srt")), shown + QLatin1String("/typed name.srt")},
        {QUrl(shown + QLatin1String("/Q&A #3?.srt")), shown + QLatin1String("/Q&A #3?.srt")},
        {QUrl(shown + QLatin1String("/sub/../sub/relative.srt")), shown + QLatin1String("/sub/relative.srt")},
        {QUrl(shown + u'/' + elsewhere + QLatin1String("/full path.srt")), elsewhere + QLatin1String("/full path.srt")},
    };
    for (const auto &c : honoured) {
        SCOPED_TRACE(qPrintable(c.target.toString()));
        ASSERT_TRUE(model.saveAs(0, c.target, folder)) << qPrintable(model.errorText());
        EXPECT_TRUE(model.errorText().isEmpty());
        EXPECT_EQ(TestSupport::readFile(c.written), model.bytes(0));
    }
    EXPECT_EQ(model.saveFolder(), QUrl::fromLocalFile(elsewhere)) << "the next Save As starts where the last one went";

    const struct {
        QUrl target;
        const char *says;
    } refused[] = {
        {QUrl(shown + u'/' + dir.filePath(QStringLiteral("missing")) + QLatin1String("/x.srt")), "does not exist"},
        {QUrl(shown + QLatin1String("/sub")), "is a folder"},
        {QUrl(QStringLiteral("https://example.com/x.srt")), "is not a file on this computer"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(qPrintable(c.target.toString()));
        EXPECT_FALSE(model.saveAs(0, c.target, folder));
        EXPECT_TRUE(model.errorText().contains(QLatin1String(c.says))) << qPrintable(model.errorText());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(ExportSheetModel, IsAWellBehavedListModel)
{
    ExportSheetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.build(sample({QStringLiteral("Hello."), QStringLiteral("World.")}), QStringLiteral("Interview 3"));
    model.build(sample({}), QStringLiteral("Other"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

#include "ExportSheetModelTest.moc"
