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
    windows.registerFactory(QStringLiteral("Form1"),
                            [](QWidget *parent) -> QWidget * { return new SettingsWindow(parent); });
    windows.registerFactory(QStringLiteral("Form48"),
                            [](QWidget *parent) -> QWidget * { return new AgreementWindow(parent); });
    windows.registerFactory(QStringLiteral("Form44"),
                            [](QWidget *parent) -> QWidget * { return new WeatherBotWindow(parent); });
    windows.registerFactory(QStringLiteral("Form45"),
                            [](QWidget *parent) -> QWidget * { return new CurrencyBotWindow(parent); });
    windows.registerFactory(QStringLiteral("Form46"),
                            [](QWidget *parent) -> QWidget * { return new QuotationBotWindow(parent); });
    windows.registerFactory(QStringLiteral("Form26"), [&windows](QWidget *parent) -> QWidget * {
        return new TutorialWindow(windows, parent);
    });
    windows.registerFactory(QStringLiteral("Form4"), [&windows](QWidget *parent) -> QWidget * {
        return new SupportWindow(composeInSendMessageWindow(windows), parent);
    });
    windows.registerFactory(QStringLiteral("Form8"), [&windows](QWidget *parent) -> QWidget * {
        return new AboutWindow(composeInSendMessageWindow(windows), parent);
    });
    windows.registerFactory(QStringLiteral("Form27"),
                            [](QWidget *parent) -> QWidget * { return new HelpWindow(parent); });
    // Nothing in the program opens the news window by itself.
    windows.addWindow(QStringLiteral("Form22"), NewsWindow::Caption, WindowHost::Placement::Child,
                      [](QWidget *parent) -> QWidget * { return new NewsWindow(parent); });
    installFeatureWindows(windows);
}

void installFeatureWindows(WindowHost &windows)
{
    // The frame outlives its windows: they show their neighbours through it.
    windows.registerFactory(QStringLiteral("Form18"),
                            [](QWidget *parent) -> QWidget * { return new RedirectWindow(parent); });
    windows.registerFactory(QStringLiteral("Form23"), [&windows](QWidget *parent) -> QWidget * {
        return new NotepadWindow(windows, parent);
    });
    windows.registerFactory(QStringLiteral("Form24"), [&windows](QWidget *parent) -> QWidget * {
        return new AdminContactWindow(windows, parent);
    });
    windows.registerFactory(QStringLiteral("Form32"),
                            [](QWidget *parent) -> QWidget * { return new AntiSpamWindow(parent); });
    windows.registerFactory(QStringLiteral("Form34"),
                            [](QWidget *parent) -> QWidget * { return new SignatureWindow(parent); });
    windows.registerFactory(QStringLiteral("Form39"), [&windows](QWidget *parent) -> QWidget * {
        return new VoteWindow(windows, parent);
    });
    windows.addWindow(QStringLiteral("Form40"), QStringLiteral("Результаты голосваний"),
                      WindowHost::Placement::Child,
                      [](QWidget *parent) -> QWidget * { return new VoteResultsWindow(parent); });
}

void showDistributionPage(WindowHost &windows)
{
    if (auto *settings = windows.show<SettingsWindow>(QStringLiteral("Form1")))
        settings->showDistributionPage();
}
