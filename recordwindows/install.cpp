/*
 * Registers the record and people windows with the window host. Each window gets a roster key and
 * a factory that builds it on demand; entries made through addWindow also carry a caption and a
 * Child placement. The shared objects (blacklist book, date picker, contact book) are made once
 * here, owned by context.owner, and held in the factories through QPointer, so a factory returns
 * null rather than building on a deleted object. The picker's picked signal sends the chosen date
 * through deliverDate to the window that asked for it. installRecordsWindows adds the record
 * windows first and then the people windows.
 */
#include "recordwindows/install.h"

#include "records/blacklistbook.h"
#include "records/datepicker.h"
#include "recordwindows/automailing_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/calendar_window.h"
#include "recordwindows/contactbook_window.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/statuschoice_window.h"
#include "recordwindows/user_list_window.h"
#include "recordwindows/visiblelist_window.h"
#include "session/icqsession.h"
#include "windowkit/windowhost.h"

#include <QPointer>
#include <QWidget>

namespace {

// The window that asked for a date gets it, shown again (made afresh) if it was closed.
void deliverDate(WindowHost &host, DatePicker::Requester requester, const QString &dateText)
{
    // Each case shows the window under the same roster key its factory is registered with, so the
    // window the host finds or makes is the kind named by the requester.
    switch (requester) {
    case DatePicker::Requester::Statistics:
        if (auto *window = host.show<StatisticsWindow>(QLatin1String(StatisticsWindow::RosterKey)))
            window->setPickedDate(dateText);
        break;
    case DatePicker::Requester::Log:
        if (auto *window = host.show<LogWindow>(QLatin1String(LogWindow::RosterKey)))
            window->setPickedDate(dateText);
        break;
    case DatePicker::Requester::NumberStatistics:
        if (auto *window =
                host.show<NumberStatisticsWindow>(QLatin1String(NumberStatisticsWindow::RosterKey)))
            window->setPickedDate(dateText);
        break;
    case DatePicker::Requester::BlacklistEntry:
        if (auto *window = host.show<BlacklistEntryWindow>(QLatin1String(BlacklistEntryWindow::RosterKey)))
            window->setPickedDate(dateText);
        break;
    case DatePicker::Requester::None:
        break;
    }
}

// The records: blacklist, calendar, send message, statistics, user list, logs. The
// blacklists' owner tells open windows of a change; the one date picker hands the
// calendar's date to the window that asked.
void installRecords(WindowHost &host, const RecordsContext &context)
{
    using Placement = WindowHost::Placement;
    // A QPointer, so each factory can tell whether the owner has already deleted the book.
    const QPointer<BlacklistBook> blacklist(new BlacklistBook(context.owner));
    const QPointer<DatePicker> picker(new DatePicker(context.owner));
    // The connection dies with the picker. host is captured by reference, so it must still exist
    // whenever a date is picked.
    QObject::connect(picker, &DatePicker::picked, picker,
                     [&host](DatePicker::Requester requester, const QString &dateText) {
                         deliverDate(host, requester, dateText);
                     });
    // addWindow gives a caption and placement as well as the factory; registerFactory gives only
    // the key and factory.
    host.addWindow(QLatin1String(BlacklistEntryWindow::RosterKey),
                   QStringLiteral("Добавление в чёрный список"), Placement::Child,
                   [blacklist, picker, &host](QWidget *parent) -> QWidget * {
                       // Both shared objects must still exist, otherwise no window is made.
                       return blacklist && picker
                                  ? new BlacklistEntryWindow(*blacklist, *picker, host, parent)
                                  : nullptr;
                   });
    host.registerFactory(QLatin1String(BlacklistWindow::RosterKey),
                         [blacklist, &host](QWidget *parent) -> QWidget * {
                             return blacklist ? new BlacklistWindow(*blacklist, host, parent) : nullptr;
                         });
    host.addWindow(QLatin1String(CalendarWindow::RosterKey), QStringLiteral("Календарь"), Placement::Child,
                   [picker](QWidget *parent) -> QWidget * {
                       return picker ? new CalendarWindow(*picker, parent) : nullptr;
                   });
    // A pointer is taken out of context so the lambdas do not capture the context reference, which
    // only lasts for this call.
    IcqSession *session = &context.session;
    host.registerFactory(
        QLatin1String(SendMessageWindow::RosterKey),
        [session](QWidget *parent) -> QWidget * { return new SendMessageWindow(*session, parent); });
    // The statistics window names its day in its caption; the listed caption is today's.
    host.registerFactory(QLatin1String(StatisticsWindow::RosterKey),
                         [picker, &host](QWidget *parent) -> QWidget * {
                             return picker ? new StatisticsWindow(*picker, host, parent) : nullptr;
                         });
    // This caption matches the title the window gives itself until it opens a number.
    host.addWindow(QLatin1String(NumberStatisticsWindow::RosterKey), QStringLiteral("Статистика UIN за Date"),
                   Placement::Child, [picker, &host](QWidget *parent) -> QWidget * {
                       return picker ? new NumberStatisticsWindow(*picker, host, parent) : nullptr;
                   });
    // As with the session, the engine is captured by pointer, not through context.
    AnswerEngine *engine = &context.engine;
    host.registerFactory(
        QLatin1String(UserListWindow::RosterKey),
        [engine, &host](QWidget *parent) -> QWidget * { return new UserListWindow(*engine, host, parent); });
    host.registerFactory(QLatin1String(LogWindow::RosterKey), [picker, &host](QWidget *parent) -> QWidget * {
        return picker ? new LogWindow(*picker, host, parent) : nullptr;
    });
}

} // namespace

void installRecordsWindows(WindowHost &host, const RecordsContext &context)
{
    // The record windows and their shared book and picker are registered before the people
    // windows.
    installRecords(host, context);

    // The people: auto-mailing, contact book, visible list, status choice.
    IcqSession *session = &context.session;
    // The window gets only a sending function, not the session itself; the function returns
    // whatever sendLineOn returns.
    host.registerFactory(
        QLatin1String(AutoMailingWindow::RosterKey), [session](QWidget *parent) -> QWidget * {
            // The mailing goes out from the main bot.
            return new AutoMailingWindow(
                [session](const QString &text, const QString &number) {
                    // Behind the replies, in parts however long the text.
                    return session->sendLineOn(1, text, number, Outbox::Kind::Bulk, Outbox::Form::InParts,
                                               Outbox::Source{Outbox::OperatorCause});
                },
                parent);
        });
    // One contact book is shared by the book window and the entry window, so both work on the same
    // instance.
    const QPointer<ContactBook> book(new ContactBook(context.owner));
    host.registerFactory(QLatin1String(ContactBookWindow::RosterKey),
                         [book, &host](QWidget *parent) -> QWidget * {
                             return book ? new ContactBookWindow(*book, host, parent) : nullptr;
                         });
    host.addWindow(QLatin1String(ContactEntryWindow::RosterKey), QStringLiteral("Добалвение контакта"),
                   WindowHost::Placement::Child, [book](QWidget *parent) -> QWidget * {
                       return book ? new ContactEntryWindow(*book, parent) : nullptr;
                   });
    host.registerFactory(QLatin1String(VisibleListWindow::RosterKey),
                         [](QWidget *parent) -> QWidget * { return new VisibleListWindow(parent); });
    // The init-capture copies setStatus into the factory, so the factory does not depend on
    // context after this call.
    host.addWindow(QLatin1String(StatusChoiceWindow::RosterKey), QStringLiteral("Сменить статус"),
                   WindowHost::Placement::Child,
                   [setStatus = context.setStatus](QWidget *parent) -> QWidget * {
                       return new StatusChoiceWindow(setStatus, parent);
                   });
}
