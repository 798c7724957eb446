#pragma once

#include <QByteArray>

// Native file dialogs. Where the session offers the desktop portal's file
// chooser (GNOME, KDE and sandboxes do), Qt's "xdgdesktopportal" platform
// theme shows the desktop's own dialog through it; that theme claims native
// dialogs even without a portal, so it is chosen only when the portal answers.
// Otherwise Qt's own choice stands: the desktop theme's dialog where one
// exists, else Qt Quick's.
namespace DesktopPortal {

// Whether the bus at the D-Bus address has a portal with a file chooser.
// Asked through GIO, which needs no Qt application object: the question
// comes before the one application of the process is made.
bool offersFileChooser(const QByteArray &busAddress);

// Chooses the portal's file dialogs for this process unless the user named
// a platform theme (QT_QPA_PLATFORMTHEME). Call before the QGuiApplication
// is made; returns whether it chose them.
bool preferPortalFileDialogs();

// Called once the QGuiApplication is made: the choice is this process's,
// not that of the programs it starts.
void forgetChoice();

} // namespace DesktopPortal
