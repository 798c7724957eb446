#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the desktop asks for dark windows: the portal's
// org.freedesktop.appearance color-scheme (1 prefers dark, 2 light, 0 no
// preference, which is light here), read when made and followed as it
// changes. The read is asynchronous; until it answers, and where there is no
// portal, the scheme is light.
class ColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    explicit ColorScheme(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    bool isDark() const { return m_dark; }
    // As if the desktop had asked (the screenshot tool renders both looks).
    void setDark(bool dark);

Q_SIGNALS:
    void darkChanged();

private Q_SLOTS:
    // Named by the portal's signal, which QtDBus connects through SLOT().
    void onSettingChanged(const QDBusMessage &change);

private:
    void read();
    void apply(const QVariant &value);

    QDBusConnection m_bus;
    bool m_dark = false;
    // A change was announced: the answer to the first read is older.
    bool m_changeHeard = false;
};
