/*
 * Registers the settings subsystem's windows with the WindowHost under their roster keys, each
 * with a factory that builds the window on the parent the host gives. registerFactory takes only a
 * key and a factory, while the news and vote-results windows go through addWindow, which also
 * gives a caption and the child placement. installSettingsWindows ends by calling
 * installFeatureWindows, and showDistributionPage opens the settings window on its bot numbers
 * page.
 */
#include "settingswindows/install.h"

#include "settingswindows/about_window.h"
#include "settingswindows/admin_contact_window.h"
#include "settingswindows/agreement_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/help_window.h"
#include "settingswindows/news_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/redirect_window.h"
#include "settingswindows/sendmessagefill.h"
#include "settingswindows/settings_window.h"
#include "settingswindows/signature_window.h"
#include "settingswindows/subbot_switch_windows.h"
#include "settingswindows/support_window.h"
#include "settingswindows/tutorial_window.h"
#include "settingswindows/vote_window.h"
#include "windowkit/windowhost.h"

void installSettingsWindows(WindowHost &windows)
{
    windows.registerFactory(QLatin1String(SettingsWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new SettingsWindow(parent); });
    windows.registerFactory(QLatin1String(AgreementWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new AgreementWindow(parent); });
    windows.registerFactory(QLatin1String(WeatherBotWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new WeatherBotWindow(parent); });
    windows.registerFactory(QLatin1String(CurrencyBotWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new CurrencyBotWindow(parent); });
    windows.registerFactory(QLatin1String(QuotationBotWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new QuotationBotWindow(parent); });
    // Windows that open other windows get the host itself; the rest need only their parent.
    windows.registerFactory(
        QLatin1String(TutorialWindow::RosterKey),
        [&windows](QWidget *parent) -> QWidget * { return new TutorialWindow(windows, parent); });
    // composeInSendMessageWindow is called each time the factory runs, so every support window
    // gets its own result from the host as it is at that moment.
    windows.registerFactory(QLatin1String(SupportWindow::RosterKey),
                            [&windows](QWidget *parent) -> QWidget * {
                                return new SupportWindow(composeInSendMessageWindow(windows), parent);
                            });
    windows.registerFactory(QLatin1String(AboutWindow::RosterKey), [&windows](QWidget *parent) -> QWidget * {
        return new AboutWindow(composeInSendMessageWindow(windows), parent);
    });
    windows.registerFactory(QLatin1String(HelpWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new HelpWindow(parent); });
    // Nothing in the program opens the news window by itself.
    windows.addWindow(QLatin1String(NewsWindow::RosterKey), NewsWindow::Caption, WindowHost::Placement::Child,
                      [](QWidget *parent) -> QWidget * { return new NewsWindow(parent); });
    // The feature windows are part of the settings set, so one call installs both.
    installFeatureWindows(windows);
}

void installFeatureWindows(WindowHost &windows)
{
    // The frame outlives its windows: they show their neighbours through it.
    windows.registerFactory(QLatin1String(RedirectWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new RedirectWindow(parent); });
    windows.registerFactory(
        QLatin1String(NotepadWindow::RosterKey),
        [&windows](QWidget *parent) -> QWidget * { return new NotepadWindow(windows, parent); });
    windows.registerFactory(
        QLatin1String(AdminContactWindow::RosterKey),
        [&windows](QWidget *parent) -> QWidget * { return new AdminContactWindow(windows, parent); });
    windows.registerFactory(QLatin1String(AntiSpamWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new AntiSpamWindow(parent); });
    windows.registerFactory(QLatin1String(SignatureWindow::RosterKey),
                            [](QWidget *parent) -> QWidget * { return new SignatureWindow(parent); });
    windows.registerFactory(QLatin1String(VoteWindow::RosterKey), [&windows](QWidget *parent) -> QWidget * {
        return new VoteWindow(windows, parent);
    });
    // Unlike the factories above, this window is added with its caption and placed as a child.
    windows.addWindow(QLatin1String(VoteResultsWindow::RosterKey), QStringLiteral("Результаты голосваний"),
                      WindowHost::Placement::Child,
                      [](QWidget *parent) -> QWidget * { return new VoteResultsWindow(parent); });
}

void showDistributionPage(WindowHost &windows)
{
    // show<SettingsWindow>() can give null, so the page is switched only when a window came back.
    if (auto *settings = windows.show<SettingsWindow>())
        settings->showDistributionPage();
}
