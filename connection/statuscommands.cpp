#include "connection/statuscommands.h"

#include "platform/dialogs.h"
#include "session/icqsession.h"
#include "storage/textfile.h"

StatusCommands::StatusCommands(StatusView &view, IcqSession &session, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_session(session)
{}

QString StatusCommands::statusText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Статус бота: онлайн");
    case 2:
        return QStringLiteral("Статус бота: занят");
    case 3:
        return QStringLiteral("Статус бота: не видимый");
    default:
        return QString();
    }
}

void StatusCommands::setStatus(int code)
{
    m_session.setOnlineStatus(code);
    showStatus(code);
}

void StatusCommands::showStatus(int code)
{
    if (statusText(code).isEmpty())
        return;
    m_view.checkStatus(code);
    // Without the main bot's session the status bar keeps saying so: a status is no
    // connection.
    if (m_session.isSignedOn(1))
        m_view.setStatusText(statusText(code));
}

void StatusCommands::chooseMode(const QString &mode)
{
    // The mode holds for this run; the storage layer tells the operator it was not stored.
    (void)TextFile::writeLines(ModeFile, {mode});
    setBotMode(mode);
    emit botModeChanged(mode);
}

void StatusCommands::chooseAutoResponder()
{
    const QString text = Dialogs::instance().input(AutoResponderTitle, AutoResponderPrompt);
    if (text.isEmpty()) {
        // The item's own click flipped its mark; the mode stays as it was.
        m_view.checkMode(m_botMode);
        return;
    }
    // The text keeps its lines: the engine answers with lines 2 to the end. Without the
    // file the auto-responder has nothing to answer, so the mode stays as it was.
    if (!TextFile::writeAll(AutoResponderFile, QStringLiteral("2\r\n") + text + QStringLiteral("\r\n"))) {
        m_view.checkMode(m_botMode);
        return;
    }
    setBotMode(QStringLiteral("2"));
    emit botModeChanged(m_botMode);
}

void StatusCommands::setBotMode(const QString &mode)
{
    m_botMode = mode;
    m_view.checkMode(mode);
}
