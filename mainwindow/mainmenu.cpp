/*
 * Holds the fixed tables that the main window builds its menu bar and toolbar from, and the
 * routine that marks a keyboard letter in a caption. Each table is built on its first call and is
 * then returned by const reference for the life of the program. Menu rows are in display order and
 * link to each other by name: each parent names a Menu row above it. A row whose opens is set
 * names a roster window; the other rows get their behaviour from owners that look them up through
 * action(). withMnemonic takes one caption per call, and sharing one taken string across a menu's
 * captions keeps their letters distinct.
 */
#include "mainwindow/mainmenu.h"
#include "chatwindows/chat_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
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

// Rows with a null parent sit on the menu bar, and the last row, v_trey, is a bare item there
// rather than a menu. Every name is distinct, separators included, because action() and menu()
// find rows by name; log_all_m and log_m share a caption but not a name.
const QList<MainMenuEntry> &mainMenuEntries()
{
    using E = MainMenuEntry;
    // The table sets only each item's starting mark. Checked only has an effect together with
    // Checkable, and the table does not make any group exclusive. MultiBot's checkStatus and
    // checkMode set the marks of the status items and mode items later.
    static const QList<MainMenuEntry> entries = {
        {E::Menu, "kon_m", "Коннект", nullptr, E::NoFlags, nullptr},
        {E::Item, "pod_m", "Подключиться", "kon_m", E::NoFlags, nullptr},
        {E::Item, "otkl_m", "Отключиться", "kon_m", E::Disabled, nullptr},
        {E::Separator, "wq1", nullptr, "kon_m", E::NoFlags, nullptr},
        {E::Item, "end_of_rogramm", "Выйти из программы", "kon_m", E::NoFlags, nullptr},

        {E::Menu, "nstrs_m", "Настройки", nullptr, E::NoFlags, nullptr},
        {E::Item, "nast_m", "Настройка", "nstrs_m", E::NoFlags, SettingsWindow::RosterKey},
        {E::Menu, "sort_okn_m", "Сортирование окон", "nstrs_m", E::NoFlags, nullptr},
        {E::Item, "soft_kask", "Сортировать каскадом", "sort_okn_m", E::NoFlags, nullptr},
        {E::Separator, "wq10", nullptr, "sort_okn_m", E::NoFlags, nullptr},
        {E::Item, "otk_okn_m", "Открытые окна", "sort_okn_m", E::WindowList, nullptr},
        {E::Separator, "wq2", nullptr, "nstrs_m", E::NoFlags, nullptr},
        {E::Menu, "smen_stat", "Сменить статус", "nstrs_m", E::NoFlags, nullptr},
        {E::Item, "online_m_st", "Онлайн", "smen_stat", E::Checkable | E::Checked, nullptr},
        {E::Item, "zanjat_m_st", "Занят", "smen_stat", E::Checkable, nullptr},
        {E::Item, "nevid_m_st", "Не видимый", "smen_stat", E::Checkable, nullptr},
        {E::Separator, "wq9", nullptr, "nstrs_m", E::NoFlags, nullptr},
        {E::Item, "nastr_vid_spis", "Настройки видимого списка", "nstrs_m", E::NoFlags,
         VisibleListWindow::RosterKey},
        {E::Item, "zap_st_m", "Запоминать статус при выходе", "nstrs_m", E::Checkable | E::Checked, nullptr},
        {E::Menu, "rej_bot_m", "Режим бота", "nstrs_m", E::NoFlags, nullptr},
        {E::Item, "rej_kom_m", "Команды", "rej_bot_m", E::Checkable | E::Checked, nullptr},
        {E::Item, "rej_auto_m", "Автоответчик", "rej_bot_m", E::Checkable, nullptr},
        {E::Item, "rej_zerk_m", "Зеркало", "rej_bot_m", E::Checkable, nullptr},

        {E::Menu, "serv_s", "Сервис", nullptr, E::NoFlags, nullptr},
        {E::Item, "posl_m", "Послать сообщение", "serv_s", E::NoFlags, SendMessageWindow::RosterKey},
        {E::Separator, "wq31", nullptr, "serv_s", E::NoFlags, nullptr},
        {E::Item, "cher_m", "Чёрный список", "serv_s", E::NoFlags, BlacklistWindow::RosterKey},
        {E::Item, "kont_sp_m", "Контакт список", "serv_s", E::NoFlags, ContactBookWindow::RosterKey},
        {E::Separator, "wq32", nullptr, "serv_s", E::NoFlags, nullptr},
        {E::Item, "stat_Mm", "Статистика", "serv_s", E::NoFlags, StatisticsWindow::RosterKey},
        {E::Menu, "log_all_m", "Логи", "serv_s", E::NoFlags, nullptr},
        {E::Item, "log_m", "Логи", "log_all_m", E::NoFlags, LogWindow::RosterKey},
        {E::Item, "log_ne_izvest_m", "Логи не известных команд", "log_all_m", E::NoFlags,
         UnknownCommandLogWindow::RosterKey},
        {E::Separator, "wq33", nullptr, "serv_s", E::NoFlags, nullptr},
        {E::Item, "spis_pols_m", "Список пользователей", "serv_s", E::NoFlags, UserListWindow::RosterKey},
        {E::Separator, "wq34", nullptr, "serv_s", E::NoFlags, nullptr},
        {E::Menu, "podbot_m", "Подботы", "serv_s", E::NoFlags, nullptr},
        {E::Item, "pogodbot_m", "Погодный бот", "podbot_m", E::NoFlags, WeatherBotWindow::RosterKey},
        {E::Item, "botkursval_m", "Бот курса валют", "podbot_m", E::NoFlags, CurrencyBotWindow::RosterKey},
        {E::Item, "BASH_m", "BASH бот", "podbot_m", E::NoFlags, QuotationBotWindow::RosterKey},

        {E::Menu, "pod_prog", "Подпрограммы", nullptr, E::NoFlags, nullptr},
        {E::Item, "pod_red", "Редикет", "pod_prog", E::NoFlags, RedirectWindow::RosterKey},
        {E::Item, "pod_auto_ras", "Авторассылка", "pod_prog", E::NoFlags, AutoMailingWindow::RosterKey},
        {E::Item, "anti_spam_m", "Анти-спам", "pod_prog", E::NoFlags, AntiSpamWindow::RosterKey},
        // A heading over the three items below it; never chosen.
        {E::Item, "opcionalno_vkl_fuc", "---Опционально включаемые---", "pod_prog", E::Disabled, nullptr},
        {E::Item, "blocnot_m", "Блокнот", "pod_prog", E::NoFlags, NotepadWindow::RosterKey},
        {E::Item, "svaz_m", "Связь с админом", "pod_prog", E::NoFlags, AdminContactWindow::RosterKey},
        {E::Item, "chat_menu", "Чат", "pod_prog", E::NoFlags, ChatWindow::RosterKey},

        {E::Menu, "kom_m", "Команды", nullptr, E::NoFlags, nullptr},
        {E::Item, "komand_m", "Управление командами", "kom_m", E::NoFlags, CommandManagerWindow::RosterKey},
        {E::Item, "dob_kom", "Добавочные команды", "kom_m", E::NoFlags, AdditionalCommandsWindow::RosterKey},
        {E::Item, "golos_m", "Голосвания", "kom_m", E::NoFlags, VoteWindow::RosterKey},
        {E::Item, "otv_neiz_m", "Ответ на неизвестную команду", "kom_m", E::NoFlags,
         UnknownReplyWindow::RosterKey},
        {E::Separator, "wq11", nullptr, "kom_m", E::NoFlags, nullptr},
        {E::Item, "podpis_m", "Подпись", "kom_m", E::NoFlags, SignatureWindow::RosterKey},
        {E::Item, "info_o_bot_m", "Информация о боте", "kom_m", E::NoFlags, BotInfoWindow::RosterKey},
        {E::Separator, "wq5", nullptr, "kom_m", E::NoFlags, nullptr},
        {E::Item, "grups_m", "Управление группами", "kom_m", E::NoFlags, GroupManagerWindow::RosterKey},

        {E::Menu, "o_prog_m", "О программе", nullptr, E::NoFlags, nullptr},
        {E::Item, "o_prog1_m", "О программе", "o_prog_m", E::NoFlags, AboutWindow::RosterKey},
        {E::Item, "help_m", "Помощь", "o_prog_m", E::NoFlags, HelpWindow::RosterKey},
        {E::Item, "news_bot", "Новости", "o_prog_m", E::NoFlags, nullptr},
        {E::Separator, "wq6", nullptr, "o_prog_m", E::NoFlags, nullptr},
        {E::Item, "pos_site_m", "Посетить сайт", "o_prog_m", E::NoFlags, nullptr},
        {E::Item, "pos_forum_m", "Посетить форум", "o_prog_m", E::NoFlags, nullptr},
        {E::Item, "tech_m", "Тех. поддержка", "o_prog_m", E::NoFlags, SupportWindow::RosterKey},
        {E::Separator, "wq7", nullptr, "o_prog_m", E::NoFlags, nullptr},
        {E::Item, "obnov_m", "Проверить обновление", "o_prog_m", E::NoFlags, nullptr},
        {E::Item, "prot_obuc_m", "Пройти обучение", "o_prog_m", E::NoFlags, TutorialWindow::RosterKey},

        {E::Item, "v_trey", "В трей", nullptr, E::NoFlags, nullptr},
    };
    return entries;
}

// Buttons in left-to-right order. Each one opens a window that a menu item also opens; for
// example, et1 and posl_m both name SendMessageWindow.
const QList<ToolbarEntry> &toolbarEntries()
{
    static const QList<ToolbarEntry> entries = {
        {"et1", "Послать сообщение", "too1", SendMessageWindow::RosterKey},
        {"et2", "Настройки", "too2", SettingsWindow::RosterKey},
        {"et3", "Управление командами", "too3", CommandManagerWindow::RosterKey},
        {"et4", "Управление группами", "too5", GroupManagerWindow::RosterKey},
        {"et5", "О программе", "too4", AboutWindow::RosterKey},
    };
    return entries;
}

// taken must point to a string. When a letter is chosen, that letter is appended to taken in lower
// case. A caption with no free letter, an empty caption included, comes back with only its
// ampersands doubled, and taken stays unchanged.
QString withMnemonic(const QString &caption, QString *taken)
{
    // A position is free when it holds a letter whose lower case is not in taken. Digits and
    // punctuation are never picked, and 'С' and 'с' count as the same letter.
    const auto free = [&](qsizetype i) {
        const QChar c = caption.at(i);
        return c.isLetter() && !taken->contains(c.toLower());
    };
    qsizetype pick = -1;
    // The first pass looks only at word starts: position 0, or a letter after a character that is
    // neither a letter nor a digit. With taken empty, "Сменить статус" picks position 0 and leaves
    // "с" in taken. "Сортирование окон" then skips its taken first letter and picks position 13,
    // the 'о' after the space.
    for (qsizetype i = 0; i < caption.size() && pick < 0; ++i) {
        if (free(i) && (i == 0 || !caption.at(i - 1).isLetterOrNumber()))
            pick = i;
    }
    // Reached only when no word start was free; it picks the first free letter anywhere. For
    // example, "Сеть" with taken "с" picks 'е' at position 1.
    for (qsizetype i = 0; i < caption.size() && pick < 0; ++i) {
        if (free(i))
            pick = i;
    }
    QString marked = caption;
    // Literal ampersands are doubled first, so that Qt shows them as text and does not take them
    // for the mnemonic mark.
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (pick < 0)
        return marked;
    // A letter is recorded only when one was picked, so that later captions sharing taken avoid
    // it.
    taken->append(caption.at(pick).toLower());
    // Ampersands before the letter were doubled.
    const qsizetype at = pick + caption.left(pick).count(QLatin1Char('&'));
    // With "R&D test" and taken "r", pick is 2 (the 'D' after '&'). marked is "R&&D test", and one
    // ampersand lies before the pick, so the mark goes in at 3: "R&&&D test", which shows as R&D
    // with the D underlined.
    return marked.insert(at, QLatin1Char('&'));
}
