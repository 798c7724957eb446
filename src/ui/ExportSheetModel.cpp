#include "ExportSheetModel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include "DefaultApplication.h"
#include "DetailViewModel.h"
#include "export/ExportController.h"
#include "model/FileWriter.h"
#include "model/TextFormat.h"
#include "model/TranscriptionJson.h"

ExportSheetModel::ExportSheetModel(QObject *parent) : QAbstractListModel(parent)
{
}

int ExportSheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ExportSheetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole: return item.label;
    case PreviewTitleRole: return item.previewTitle;
    case SectionRole: return item.section;
    case IsFileRole: return item.file.has_value();
    case MimeTypeRole: return item.file ? ExportFile::mimeType(*item.file) : QStringLiteral("text/plain");
    case FileExtensionRole: return item.file ? ExportFile::fileExtension(*item.file) : QString();
    case SuggestedFileNameRole:
        return m_fileName + QLatin1Char('.') + (item.file ? ExportFile::fileExtension(*item.file) : item.textExtension);
    default: return {};
    }
}

QHash<int, QByteArray> ExportSheetModel::roleNames() const
{
    return {
        {LabelRole, "label"},
        {PreviewTitleRole, "previewTitle"},
        {SectionRole, "section"},
        {IsFileRole, "isFile"},
        {MimeTypeRole, "mimeType"},
        {FileExtensionRole, "fileExtension"},
        {SuggestedFileNameRole, "suggestedFileName"},
    };
}

QStringList ExportSheetModel::sectionTitles()
{
    return {tr("Export Subtitle"), tr("Export Transcription")};
}

QStringList ExportSheetModel::sectionDescriptions()
{
    return {
        tr("Time-coded subtitles, for synching with an external player, video editor, or YouTube."),
        tr("Sharing transcription in plain text format for sharing with colleagues, friends, or posting online."),
    };
}

void ExportSheetModel::build(const Transcription &transcription, const QString &fileName)
{
    const ExportController controller;
    // SRT, VTT, SBV, CSV, HTML, PDF, JSON: every content is computed now, the PDF too.
    const QList<ExportFile::Item> files = ExportFile::all(transcription, fileName, controller);
    const QString running = controller.plainText(transcription, TextFormat::transcript);
    const QString paragraphs = controller.plainText(transcription, TextFormat::paragraph);

    beginResetModel();
    m_fileName = fileName;
    // The two texts are proposed under different names, as the command-line
    // tool writes them, so that saving one does not replace the other.
    m_items = {
        {tr("SRT"), tr("SRT Export"), 0, files.at(0), {}, {}},
        {tr("VTT"), tr("VTT Export"), 0, files.at(1), {}, {}},
        {tr("SBV"), tr("SBV Export"), 0, files.at(2), {}, {}},
        {tr("CSV"), tr("CSV Export"), 0, files.at(3), {}, {}},
        {tr("TXT (Transcript)"), {}, 1, std::nullopt, running, QStringLiteral("txt")},
        {tr("TXT (Paragraph)"), {}, 1, std::nullopt, paragraphs, QStringLiteral("paragraph.txt")},
        {tr("HTML"), tr("HTML Export"), 1, files.at(4), {}, {}},
        {tr("PDF"), tr("PDF Export"), 1, files.at(5), {}, {}},
        {tr("JSON"), tr("JSON Export"), 1, JSONFile{fileName, TranscriptionJson::encode(transcription)}, {}, {}},
    };
    endResetModel();
    Q_EMIT countChanged();
    setErrorText({});
}

void ExportSheetModel::build(DetailViewModel *detail)
{
    if (detail)
        build(detail->transcription(), detail->fileName());
}

void ExportSheetModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
    Q_EMIT countChanged();
    setErrorText({});
}

const ExportSheetModel::Item *ExportSheetModel::item(int row) const
{
    return row >= 0 && row < m_items.size() ? &m_items.at(row) : nullptr;
}

QByteArray ExportSheetModel::bytes(int row) const
{
    const Item *found = item(row);
    if (!found)
        return {};
    return found->file ? ExportFile::bytes(*found->file) : found->text.toUtf8();
}

QString ExportSheetModel::text(int row) const
{
    const Item *found = item(row);
    return found && !found->file ? found->text : QString();
}

bool ExportSheetModel::copyText(int row)
{
    const Item *found = item(row);
    if (!found || found->file)
        return false;
    QGuiApplication::clipboard()->setText(found->text);
    return true;
}

QUrl ExportSheetModel::writeFile(int row)
{
    const Item *found = item(row);
    if (!found || !found->file)
        return {};
    const std::variant<QString, ExportFileError> written = ExportFile::write(*found->file);
    if (const auto *error = std::get_if<ExportFileError>(&written)) {
        setErrorText(error->description);
        return {};
    }
    setErrorText({});
    return QUrl::fromLocalFile(std::get<QString>(written));
}

namespace {

// A text saved as a file ends with a line break, as the command-line tool's
// text files do; the clipboard gets the text as the sheet shows it.
QByteArray textFileBytes(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

// A bare path as typed: "#" and "?" are part of a file name, not a
// fragment or a query, and a path that starts with "//" is no host.
QString typedText(const QUrl &url)
{
    QString text = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += u'?' + url.query(QUrl::FullyDecoded);
    if (url.hasFragment())
        text += u'#' + url.fragment(QUrl::FullyDecoded);
    if (!url.authority().isEmpty())
        text.prepend(QLatin1String("//") + url.authority(QUrl::FullyDecoded));
    return text;
}

} // namespace

std::optional<QString> ExportSheetModel::saveAsPath(const QUrl &target, const QUrl &folder)
{
    if (target.isLocalFile())
        return target.toLocalFile();
    const QString path = typedText(target);
    if (!target.scheme().isEmpty() || !path.startsWith(u'/'))
        return std::nullopt;
    const QString folderPath = folder.isLocalFile() ? folder.toLocalFile() : QString();
    const QString prefix = folderPath.endsWith(u'/') ? folderPath : folderPath + u'/';
    if (folderPath.isEmpty() || !path.startsWith(prefix))
        return QDir::cleanPath(path);
    const QString typed = path.mid(prefix.size());
    if (typed.startsWith(u'/'))
        return QDir::cleanPath(typed);
    if (typed == u'~' || typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    return QDir::cleanPath(prefix + typed);
}

bool ExportSheetModel::saveAs(int row, const QUrl &target, const QUrl &folder)
{
    const Item *found = item(row);
    if (!found)
        return false;
    const std::optional<QString> path = saveAsPath(target, folder);
    if (!path) {
        setErrorText(tr("Could not save to “%1”: it is not a file on this computer.").arg(target.toDisplayString()));
        return false;
    }
    const QFileInfo info(*path);
    if (info.isDir()) {
        setErrorText(tr("Could not save “%1”: it is a folder.").arg(*path));
        return false;
    }
    if (!info.dir().exists()) {
        setErrorText(tr("Could not save “%1”: the folder “%2” does not exist.").arg(*path, info.dir().path()));
        return false;
    }
    // Straight to the chosen file: no copy in a temporary folder on the way.
    const QByteArray content = found->file ? ExportFile::bytes(*found->file) : textFileBytes(found->text);
    if (const std::optional<QString> error = FileWriter::write(*path, content)) {
        setErrorText(*error);
        return false;
    }
    setErrorText({});
    const QUrl savedIn = QUrl::fromLocalFile(info.absolutePath());
    if (savedIn != m_saveFolder) {
        m_saveFolder = savedIn;
        Q_EMIT saveFolderChanged();
    }
    return true;
}

QUrl ExportSheetModel::saveFolder() const
{
    if (!m_saveFolder.isEmpty())
        return m_saveFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

bool ExportSheetModel::open(int row)
{
    const Item *found = item(row);
    if (!found || !found->file)
        return false;
    // The desktop's opener starts in the background and reports nothing, so
    // whether anything opens this type is asked first.
    const QString noApplication = tr("No application opens .%1 files").arg(ExportFile::fileExtension(*found->file));
    if (!DefaultApplication::existsFor(ExportFile::mimeType(*found->file))) {
        setErrorText(noApplication);
        return false;
    }
    const QUrl written = writeFile(row);
    if (written.isEmpty())
        return false;
    if (!QDesktopServices::openUrl(written)) {
        setErrorText(noApplication);
        return false;
    }
    return true;
}

void ExportSheetModel::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}
