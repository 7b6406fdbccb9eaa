/*
 * Registers the login window with the host as a child titled "Вход", built on demand under the
 * given parent, and wires its distribution-page request to the callback.
 */
#include "connectionwindows/install.h"

#include "connectionwindows/login_window.h"
#include "windowkit/windowhost.h"

void installConnectionWindows(WindowHost &windows, IcqSession &session,
                              std::function<void()> showDistributionPage)
{
    windows.addWindow(
        QLatin1String(LoginWindow::RosterKey), QStringLiteral("Вход"), WindowHost::Placement::Child,
        [&session, showDistributionPage](QWidget *parent) -> QWidget * {
            auto *login = new LoginWindow(session, parent);
            // Calling an empty std::function throws, so the request is connected only when a
            // callback was given.
            if (showDistributionPage)
                QObject::connect(login, &LoginWindow::distributionPageRequested, login, showDistributionPage);
            return login;
        });
}
