#include "DesktopPortal.h"

#include <gio/gio.h>

#include <memory>

#include "model/Log.h"

namespace {

constexpr char themeVariable[] = "QT_QPA_PLATFORMTHEME";
constexpr char portalTheme[] = "xdgdesktopportal";
// Starting the portal on first use takes a moment; a missing one answers at once.
constexpr int answerTimeoutMs = 2000;
bool chosen = false;

struct ConnectionClose {
    void operator()(GDBusConnection *bus) const
    {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionClose>;

// A connection of its own, closed after the question: GIO's shared session
// connection would outlive it for nothing.
Connection connectTo(const QByteArray &address)
{
    GError *error = nullptr;
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                            | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    Connection bus(g_dbus_connection_new_for_address_sync(address.constData(), flags, nullptr, nullptr, &error));
    g_clear_error(&error);
    return bus;
}

QByteArray sessionBusAddress()
{
    GError *error = nullptr;
    gchar *address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    QByteArray result(address);
    g_free(address);
    return result;
}

} // namespace

namespace DesktopPortal {

bool offersFileChooser(const QByteArray &busAddress)
{
    if (busAddress.isEmpty())
        return false;
    const Connection bus = connectTo(busAddress);
    if (!bus)
        return false;
    GError *error = nullptr;
    GVariant *reply =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.freedesktop.portal.FileChooser", "version"),
                                    G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, answerTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply)
        return false;
    GVariant *version = nullptr;
    g_variant_get(reply, "(v)", &version);
    const bool offered = g_variant_is_of_type(version, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(version) >= 1;
    g_variant_unref(version);
    g_variant_unref(reply);
    return offered;
}

bool preferPortalFileDialogs()
{
    if (!qEnvironmentVariableIsEmpty(themeVariable))
        return false;
    if (!offersFileChooser(sessionBusAddress()))
        return false;
    qCInfo(lcMain, "File dialogs through the desktop portal");
    qputenv(themeVariable, portalTheme);
    chosen = true;
    return true;
}

void forgetChoice()
{
    if (chosen)
        qunsetenv(themeVariable);
    chosen = false;
}

} // namespace DesktopPortal
