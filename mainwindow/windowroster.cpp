/*
 * Keeps the named windows the program can open: for each name a caption producer, a placement as
 * child or top-level window, and an optional factory. The constructor fills the fixed list,
 * factories are attached later by name, and create builds a widget from the factory or, without
 * one, an empty placeholder, naming it after its entry and giving it the caption when it has no
 * title. Lookups search the entries in order by exact name and return empty defaults for a name
 * not in the roster.
 */
#include "mainwindow/windowroster.h"

#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "core/clock.h"
#include "core/datetexts.h"
#include "recordwindows/automailing_window.h"
#include "recordwindows/blacklist_windows.h"
#include "recordwindows/contactbook_window.h"
#include "recordwindows/log_window.h"
#include "recordwindows/send_message_window.h"
#include "recordwindows/statistics_windows.h"
#include "recordwindows/user_list_window.h"
#include "recordwindows/visiblelist_window.h"
#include "settingswindows/about_window.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/agreement_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/help_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/signature_window.h"
#include "settingswindows/subbot_switch_windows.h"
#include "settingswindows/support_window.h"
#include "settingswindows/tutorial_window.h"
#include "settingswindows/vote_window.h"

#include <QWidget>

namespace {

// The caption is captured by value and returned unchanged at every call; the statistics entry is
// the one whose caption is worked out again each time.
std::function<QString()> fixedCaption(const QString &caption)
{
    return [caption] { return caption; };
}

} // namespace

WindowRoster::WindowRoster()
{
    const auto child = Placement::Child;
    const auto topLevel = Placement::TopLevel;
    // Names and captions are UTF-8 texts turned into QStrings in the loop; the tray host uses its
    // name as its caption.
    const struct
    {
        const char *name;
        const char *caption;
        Placement placement;
    } windows[] = {
        // Settings and feature windows.
        {SettingsWindow::RosterKey, "Настройки", child},
        {RedirectWindow::RosterKey, "Редикет", child},
        {AntiSpamWindow::RosterKey, "Анти-спам", child},
        {NotepadWindow::RosterKey, "Блокнот", child},
        {AdminContactWindow::RosterKey, "Связь с админом", child},
        {VoteWindow::RosterKey, "Голосования", child},
        {SignatureWindow::RosterKey, "Подпись", child},
        {WeatherBotWindow::RosterKey, "Погодный бот", child},
        {CurrencyBotWindow::RosterKey, "Подбот курса валют", child},
        {QuotationBotWindow::RosterKey, "Подбот BASH RSS", child},
        {AboutWindow::RosterKey, "О программе", child},
        {SupportWindow::RosterKey, "Тех. поддержка", child},
        {TutorialWindow::RosterKey, "Обучение", child},
        {HelpWindow::RosterKey, "Помощь", topLevel},
        {AgreementWindow::RosterKey, "Лицензионное соглашение", topLevel},
        // People and records windows.
        {SendMessageWindow::RosterKey, "Послать сообщение", child},
        {BlacklistWindow::RosterKey, "Чёрный список", child},
        {ContactBookWindow::RosterKey, "Контактная книга", child},
        {LogWindow::RosterKey, "Логи", child},
        {UnknownCommandLogWindow::RosterKey, "Логи не известных команд", child},
        {UserListWindow::RosterKey, "Список пользователей", child},
        {VisibleListWindow::RosterKey, "Настройки видимого списка", child},
        {AutoMailingWindow::RosterKey, "Авторассылка", child},
        // Command base editor.
        {CommandManagerWindow::RosterKey, "Управление командами", child},
        {GroupManagerWindow::RosterKey, "Управление группами", child},
        {AdditionalCommandsWindow::RosterKey, "Добавочные команды", child},
        {UnknownReplyWindow::RosterKey, "Ответ на неизвестную команду", child},
        {BotInfoWindow::RosterKey, "Информация о боте", child},
        // Chat.
        {ChatWindow::RosterKey, "Чат", child},
        // The tray host: never shown for long, its caption is its name.
        {WindowKeys::TrayHost, WindowKeys::TrayHost, topLevel},
    };
    // Entries are appended in the listed order, which names() returns; a name listed twice keeps
    // its first place and takes the later caption and placement, as add does.
    for (const auto &window : windows)
        add(QString::fromUtf8(window.name), fixedCaption(QString::fromUtf8(window.caption)),
            window.placement);

    // The statistics window opens on today.
    add(
        QLatin1String(StatisticsWindow::RosterKey),
        [] { return QStringLiteral("Статистика за : ") + DateTexts::dateText(Clock::instance().today()); },
        child);
}

bool WindowRoster::contains(const QString &name) const
{
    return find(name) != nullptr;
}

QStringList WindowRoster::names() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.append(entry.name);
    return result;
}

QString WindowRoster::caption(const QString &name) const
{
    const Entry *entry = find(name);
    // A name not in the roster gives an empty caption; the producer runs at each call, so the
    // statistics caption carries the date of the call.
    return entry ? entry->caption() : QString();
}

WindowRoster::Placement WindowRoster::placement(const QString &name) const
{
    const Entry *entry = find(name);
    // A name not in the roster is reported as a child window, like most entries.
    return entry ? entry->placement : Placement::Child;
}

bool WindowRoster::hasFactory(const QString &name) const
{
    const Entry *entry = find(name);
    return entry && entry->factory;
}

bool WindowRoster::registerFactory(const QString &name, Factory factory)
{
    Entry *entry = find(name);
    // A factory is taken only for a name already in the roster; for any other name nothing is
    // added and false comes back.
    if (!entry)
        return false;
    entry->factory = std::move(factory);
    return true;
}

void WindowRoster::addWindow(const QString &name, const QString &caption, Placement placement,
                             Factory factory)
{
    // add appends or updates the entry, so the find after it always succeeds; a factory already
    // set for the name is replaced.
    add(name, fixedCaption(caption), placement);
    find(name)->factory = std::move(factory);
}

QWidget *WindowRoster::create(const QString &name, QWidget *parent) const
{
    const Entry *entry = find(name);
    if (!entry)
        return nullptr;
    QWidget *widget = nullptr;
    // A factory that returns nullptr makes create return nullptr as well, without falling back to
    // a placeholder.
    if (entry->factory) {
        widget = entry->factory(parent);
        if (!widget)
            return nullptr;
    } else {
        // The placeholder is made with the given parent, so Qt's parenting decides who deletes it;
        // with a null parent the caller does.
        widget = new QWidget(parent);
        // An empty widget has no size of its own; keep its frame usable.
        widget->setMinimumSize(360, 240);
    }
    // Windows are found by their name, whatever the factory called them.
    widget->setObjectName(name);
    // A title the factory already set is kept; only an empty one takes the roster's caption.
    if (widget->windowTitle().isEmpty())
        widget->setWindowTitle(entry->caption());
    return widget;
}

void WindowRoster::add(const QString &name, std::function<QString()> caption, Placement placement)
{
    // Adding a name again changes its caption and placement but keeps its factory and its place in
    // the list.
    if (Entry *entry = find(name)) {
        entry->caption = std::move(caption);
        entry->placement = placement;
        return;
    }
    m_entries.append(Entry{name, std::move(caption), placement, Factory()});
}

const WindowRoster::Entry *WindowRoster::find(const QString &name) const
{
    // Linear in the number of entries; names compare exactly, case included.
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

WindowRoster::Entry *WindowRoster::find(const QString &name)
{
    for (Entry &entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
