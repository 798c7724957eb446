#include "CommandLine.h"

#include <QCoreApplication>

CommandLine::CommandLine(QList<Option> options) : m_options(std::move(options))
{
}

QList<QByteArray> CommandLine::programArguments(int argc, const char *const *argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString CommandLine::display(const QByteArray &argument)
{
    return QString::fromUtf8(argument);
}

QString CommandLine::value(const QString &name) const
{
    return display(m_values.value(name));
}

const CommandLine::Option *CommandLine::find(const QString &name) const
{
    for (const Option &option : m_options) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

const CommandLine::Option *CommandLine::find(QChar letter) const
{
    for (const Option &option : m_options) {
        if (!option.letter.isNull() && option.letter == letter)
            return &option;
    }
    return nullptr;
}

const CommandLine::Option *CommandLine::findOneDash(const QString &name) const
{
    const Option *option = find(name);
    return option && option->oneDash ? option : nullptr;
}

bool CommandLine::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool CommandLine::stopsReading(const Option &option) const
{
    return option.name == QLatin1String("help") || option.name == QLatin1String("version");
}

bool CommandLine::parse(const QList<QByteArray> &arguments)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("CommandLine", text); };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (argument == "--") {
            m_positional.append(arguments.mid(i + 1));
            return true;
        }
        if (argument.startsWith("--")) {
            const qsizetype equals = argument.indexOf('=');
            const QString name = display(argument.mid(2, equals < 0 ? -1 : equals - 2));
            const Option *option = find(name);
            if (!option)
                return fail(tr("unknown option '%1'").arg(display(equals < 0 ? argument : argument.left(equals))));
            if (!option->takesValue) {
                if (equals >= 0)
                    return fail(tr("option '--%1' takes no value").arg(name));
                m_values.insert(option->name, {});
                if (stopsReading(*option))
                    return true;
                continue;
            }
            if (equals >= 0) {
                m_values.insert(option->name, argument.mid(equals + 1));
            } else {
                if (i + 1 >= arguments.size())
                    return fail(tr("option '--%1' needs a value").arg(name));
                m_values.insert(option->name, arguments[++i]);
            }
            continue;
        }
        if (argument.size() < 2 || !argument.startsWith('-')) {
            m_positional.append(argument);
            continue;
        }
        if (const Option *option = findOneDash(display(argument.mid(1)))) {
            if (option->takesValue) {
                if (i + 1 >= arguments.size())
                    return fail(tr("option '-%1' needs a value").arg(option->name));
                m_values.insert(option->name, arguments[++i]);
            } else {
                m_values.insert(option->name, {});
            }
            continue;
        }
        // One or more letters: flags, the last of which may take a value
        // (attached or as the next argument). A word with a letter that is no
        // option is unknown as a whole, as Qt's "-platform" or "-reverse" are.
        const QString letters = display(argument.mid(1));
        for (qsizetype at = 0; at < letters.size(); ++at) {
            const Option *option = find(letters.at(at));
            if (!option)
                return fail(tr("unknown option '%1'").arg(display(argument)));
            if (!option->takesValue) {
                m_values.insert(option->name, {});
                if (stopsReading(*option))
                    return true;
                continue;
            }
            if (at + 1 < letters.size()) {
                // The attached value keeps its bytes: it follows the letter's one byte.
                m_values.insert(option->name, argument.mid(1 + letters.left(at + 1).toUtf8().size()));
            } else {
                if (i + 1 >= arguments.size())
                    return fail(tr("option '-%1' needs a value").arg(letters.at(at)));
                m_values.insert(option->name, arguments[++i]);
            }
            break;
        }
    }
    return true;
}
