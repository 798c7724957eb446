#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A command's arguments read the GNU way, as the bytes the system passed
// (file names need not be UTF-8): options before, between and after the
// other arguments; "--name=value", "--name value", "-xVALUE", "-x value" and
// grouped flags ("-qv"); "--" ends the options and "-" alone is an argument.
// Long names are matched whole. Nothing is taken from Qt's own options: a
// word such as "-platform" is an unknown option like any other, unless the
// program names it as an option of one dash (X11's and Qt's habit).
class CommandLine {
public:
    struct Option {
        QString name; // the long name, without dashes
        QChar letter; // the short one; null for none
        bool takesValue = false;
        bool oneDash = false; // also read as "-name", matched whole
    };

    explicit CommandLine(QList<Option> options);

    // False on an unknown option, a missing value or a value given to a flag,
    // with error() saying which. Reading stops at the first help or version
    // option, since what follows no longer matters.
    bool parse(const QList<QByteArray> &arguments);
    QString error() const { return m_error; }

    bool isSet(const QString &name) const { return m_values.contains(name); }
    // The value given last, as bytes or as text.
    QByteArray bytes(const QString &name) const { return m_values.value(name); }
    QString value(const QString &name) const;
    QList<QByteArray> positional() const { return m_positional; }

    // The program's arguments (without its name), as the system passed them.
    static QList<QByteArray> programArguments(int argc, const char *const *argv);

    static QString display(const QByteArray &argument);

private:
    const Option *find(const QString &name) const;
    const Option *find(QChar letter) const;
    const Option *findOneDash(const QString &name) const;
    bool fail(const QString &message);
    bool stopsReading(const Option &option) const;

    QList<Option> m_options;
    QHash<QString, QByteArray> m_values;
    QList<QByteArray> m_positional;
    QString m_error;
};
