/*
 * Sends PowerOff or Reboot to the logind manager over a D-Bus connection and does not wait for the
 * answer. The default constructor uses the system bus, and the other one uses any connection it is
 * given. A missing bus is reported at once through setLastError and false. A refusal arrives later
 * through requestFailed.
 */
#include "desktop/logindpower.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

LogindPower::LogindPower(QObject *parent)
    : LogindPower(QDBusConnection::systemBus(), parent)
{}

LogindPower::LogindPower(const QDBusConnection &bus, QObject *parent)
    : Power(parent)
    , m_bus(bus)
{}

bool LogindPower::powerOff()
{
    return request(QStringLiteral("PowerOff"));
}

bool LogindPower::reboot()
{
    return request(QStringLiteral("Reboot"));
}

bool LogindPower::request(const QString &method)
{
    if (!m_bus.isConnected()) {
        // The reason goes to the administrator's reply too, not only to the log.
        const QDBusError error = m_bus.lastError();
        QString reason = QStringLiteral("no system bus");
        if (error.isValid())
            reason += QStringLiteral(": ") + error.name() + QStringLiteral(": ") + error.message();
        setLastError(reason);
        qWarning().noquote() << method << "not sent:" << reason;
        return false;
    }
    // Clears the previous reason, so a request that was sent never reports an earlier bus failure.
    setLastError(QString());

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), method);
    call << false; // interactive: never wait for a password prompt on an unattended bot

    // Asynchronous: the answer may take as long as polkit and inhibitors need.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *finished) {
            // The watcher is a child of this object; deleteLater frees it after the slot returns,
            // and a successful reply emits nothing.
            finished->deleteLater();
            const QDBusPendingReply<> reply = *finished;
            if (reply.isError()) {
                const QString error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
                qWarning().noquote() << method << "refused:" << error;
                emit requestFailed(error);
            }
        });
    // True means only that the call went out, not that the machine will power off or restart.
    return true;
}
