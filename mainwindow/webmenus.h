#pragma once

#include <QObject>

class DownloadControl;
class MainWindow;
class MultiBot;
class NamedTimer;
class NewsUpdate;
class QNetworkAccessManager;
class TrayIcon;

// The main window's web and tray features: the download control DL1, the news and
// update items, the site and forum items, and the tray icon behind "В трей".
class WebMenus : public QObject
{
    Q_OBJECT
public:
    // A child of window; network is not owned (nullptr: one of its own).
    explicit WebMenus(MainWindow &window, QNetworkAccessManager *network = nullptr);

    DownloadControl &downloads() { return *m_downloads; }
    NewsUpdate &updates() { return *m_updates; }
    TrayIcon &tray() { return *m_tray; }
    // "news_t" and "obno_t": each runs its check once when armed.
    NamedTimer *newsTimer() const { return m_newsTimer; }
    NamedTimer *updateTimer() const { return m_updateTimer; }

    // For the start-up: the quiet update check (AutoUpdate 1).
    void checkForUpdateAtStartup();
    // "В трей" and the hide after a login: at once.
    void hideToTray();
    // The start in the tray: once the start-up has shown the main window, so that show
    // does not bring it back.
    void startInTray();

private:
    DownloadControl *m_downloads = nullptr;
    NewsUpdate *m_updates = nullptr;
    TrayIcon *m_tray = nullptr;
    NamedTimer *m_newsTimer = nullptr;
    NamedTimer *m_updateTimer = nullptr;
};

// Makes the features and connects "Новости", "Посетить сайт", "Посетить форум",
// "Проверить обновление", "В трей" and the timers news_t and obno_t.
WebMenus *installWebMenus(MainWindow &window, QNetworkAccessManager *network = nullptr);

// The same, and the hiding of the main window after a log-in goes through the tray. The
// start-up's update check and start in the tray are the bot application's steps.
WebMenus *installWebMenus(MainWindow &window, MultiBot &multiBot);
