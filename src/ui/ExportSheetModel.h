#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "export/ExportFile.h"
#include "model/Transcription.h"

class DetailViewModel;

// The export sheet's nine items and what each hands over. Every item's
// content is computed when the sheet is built; files are written only when
// the user saves, opens or drags one. The two plain-text items are texts:
// they are copied or saved under a name the user picks.
class ExportSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList sectionTitles READ sectionTitles CONSTANT)
    Q_PROPERTY(QStringList sectionDescriptions READ sectionDescriptions CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY countChanged)
    // Why the last save or write failed; empty after a success.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // Where Save As starts: the folder last saved to, else the documents folder.
    Q_PROPERTY(QUrl saveFolder READ saveFolder NOTIFY saveFolderChanged)

public:
    enum Role {
        LabelRole = Qt::UserRole + 1, // "SRT"
        PreviewTitleRole, // "SRT Export", empty for the texts
        SectionRole, // 0 subtitles, 1 transcription
        IsFileRole,
        MimeTypeRole,
        FileExtensionRole, // empty for the texts
        SuggestedFileNameRole, // what Save As proposes: "Interview 3.srt", "Interview 3.paragraph.txt"
    };
    Q_ENUM(Role)

    explicit ExportSheetModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    QString fileName() const { return m_fileName; }
    QString errorText() const { return m_errorText; }
    QUrl saveFolder() const;
    static QStringList sectionTitles();
    static QStringList sectionDescriptions();

    // Computes every item's content afresh; the PDF's title is the base name.
    void build(const Transcription &transcription, const QString &fileName);
    Q_INVOKABLE void build(DetailViewModel *detail);
    Q_INVOKABLE void clear();

    // The bytes an item hands over: the text as UTF-8, or the file's bytes.
    QByteArray bytes(int row) const;
    // A text item's text.
    Q_INVOKABLE QString text(int row) const;
    // Puts a text item's text on the clipboard.
    Q_INVOKABLE bool copyText(int row);
    // Writes a file item into the temporary folder as base name + extension,
    // replacing an earlier file, and gives its URL (empty on failure).
    Q_INVOKABLE QUrl writeFile(int row);
    // Writes the item's bytes to the file the user chose in the folder shown
    // (see saveAsPath), or says why not.
    Q_INVOKABLE bool saveAs(int row, const QUrl &target, const QUrl &folder = QUrl());
    // Writes a file item and opens it with the desktop's program for its
    // type, or says why not ("No application opens .srt files").
    Q_INVOKABLE bool open(int row);

    // The local file a save dialog's choice names, or nothing. Qt's own file
    // dialog joins what was typed to its folder as a bare path, so a full
    // path typed there comes back as "<folder>//<path>" and a name as
    // "<folder>/<name>", neither a file URL; a native dialog gives file URLs.
    static std::optional<QString> saveAsPath(const QUrl &target, const QUrl &folder);

Q_SIGNALS:
    void countChanged();
    void errorTextChanged();
    void saveFolderChanged();

private:
    struct Item {
        QString label;
        QString previewTitle;
        int section = 0;
        std::optional<ExportFile::Item> file;
        QString text; // the content of a text item
        QString textExtension; // what a text item is saved as: "txt", "paragraph.txt"
    };

    const Item *item(int row) const;
    void setErrorText(const QString &text);

    QList<Item> m_items;
    QString m_fileName;
    QString m_errorText;
    QUrl m_saveFolder;
};
