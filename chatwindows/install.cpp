/*
 * Registers the chat window and three child windows with the window host, each as a factory that
 * builds its window when asked. The factories capture guarded pointers to the chat service, to an
 * auto-message editor made here, and to the service's auto-message timer, so a factory called
 * after the object it needs is destroyed returns null instead of a window.
 */
#include "chatwindows/install.h"

#include "chat/automessagesedit.h"
#include "chat/chatservice.h"
#include "chatwindows/chat_side_windows.h"
#include "chatwindows/chat_window.h"
#include "core/namedtimer.h"
#include "windowkit/windowhost.h"

#include <QPointer>

void installChatWindows(WindowHost &host, ChatService &service, QObject *owner)
{
    const QPointer<ChatService> chat(&service);
    // The editor is parented to owner, so destroying owner deletes it and this pointer then reads
    // null.
    const QPointer<AutoMessagesEditor> autoMessages(new AutoMessagesEditor(owner));
    const QPointer<NamedTimer> autoTimer(&service.autoMessageTimer());
    using Placement = WindowHost::Placement;

    host.registerFactory(QLatin1String(ChatWindow::RosterKey),
                         [chat, autoMessages, autoTimer, &host](QWidget *parent) -> QWidget * {
                             if (!chat || !autoMessages)
                                 return nullptr;
                             // A destroyed timer is passed as null; only a missing service or
                             // editor stops the window being built.
                             return new ChatWindow(*chat, *autoMessages, autoTimer.data(), host, parent);
                         });
    host.addWindow(QLatin1String(ChatOptionsWindow::RosterKey),
                   QStringLiteral("Допополнительные настройки чата"), Placement::Child,
                   [](QWidget *parent) -> QWidget * { return new ChatOptionsWindow(parent); });
    host.addWindow(
        QLatin1String(ChatLogWindow::RosterKey), QStringLiteral("Лог чата"), Placement::Child,
        [chat](QWidget *parent) -> QWidget * { return chat ? new ChatLogWindow(*chat, parent) : nullptr; });
    host.addWindow(QLatin1String(AutoMessageAddWindow::RosterKey), QStringLiteral("Добавление автосообщения"),
                   Placement::Child, [autoMessages](QWidget *parent) -> QWidget * {
                       return autoMessages ? new AutoMessageAddWindow(*autoMessages, parent) : nullptr;
                   });
}
