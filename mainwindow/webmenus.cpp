/*
 * Builds the main window's web and tray features and hooks them to its menu items and named
 * timers. The WebMenus constructor makes the download control, the news and update object (which
 * shows its boxes through openBox), the tray icon and two named timers, all as its children, while
 * WebMenus itself is a child of the window. installWebMenus then connects the actions found by
 * name, gives each timer a handler that disarms it before its download, and adds both timers to
 * the window. The MultiBot overload also sends the post-login hide through the tray.
 */
#include "mainwindow/webmenus.h"

#include "core/namedtimer.h"
#include "mainwindow/main_window.h"
#include "mainwindow/multibot.h"
#include "mainwindow/trayicon.h"
#include "updates/downloadcontrol.h"
#include "updates/newsupdate.h"

#include <QAction>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

// The update check's box: a message box shown with open(), so nothing waits for it.
void openBox(const QString &title, const QString &text, Dialogs::Buttons buttons,
             std::function<void(Dialogs::Button)> answered)
{
    // Any buttons value other than YesNo gives a lone Ok button, and the callback then gets Ok
    // however the box was closed.
    const bool yesNo = buttons == Dialogs::Buttons::YesNo;
    auto *box = new QMessageBox(QMessageBox::Information, title, text,
                                yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Answering it while the main window sits in the tray must not end the program.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // The box is the connection's context, so the connection ends with it; the clicked button is
    // read here, while the box is still emitting finished.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered), yesNo](int) {
        const QMessageBox::StandardButton clicked = box->standardButton(box->clickedButton());
        // With no callback the box still closes and deletes itself, and nothing is reported.
        if (!answered)
            return;
        if (!yesNo)
            answered(Dialogs::Button::Ok);
        else
            answered(clicked == QMessageBox::Yes ? Dialogs::Button::Yes : Dialogs::Button::No);
    });
    box->open();
}

} // namespace

WebMenus::WebMenus(MainWindow &window, QNetworkAccessManager *network)
    : QObject(&window)
{
    // Without a given manager, one is made as this object's child, so it lives exactly as long as
    // the features.
    if (!network)
        network = new QNetworkAccessManager(this);
    m_downloads = new DownloadControl(network, this);
    m_downloads->setObjectName(QStringLiteral("DL1"));
    m_updates = new NewsUpdate(*m_downloads, network, this);
    // The update check asks its questions through this box and gets the answer in a callback, not
    // as a return value.
    m_updates->setBox(openBox);
    m_tray = new TrayIcon(window, this);
    m_newsTimer = new NamedTimer(QStringLiteral("news_t"), 0, this);
    m_updateTimer = new NamedTimer(QStringLiteral("obno_t"), 0, this);
}

void WebMenus::checkForUpdateAtStartup()
{
    m_updates->checkAtStartup();
}

void WebMenus::hideToTray()
{
    m_tray->hideToTray();
}

void WebMenus::startInTray()
{
    // Deferred to the event loop with m_tray as the context, so the hide runs after the start-up's
    // show of the main window and is dropped if the tray icon is already gone.
    QTimer::singleShot(0, m_tray, &TrayIcon::hideToTray);
}

WebMenus *installWebMenus(MainWindow &window, QNetworkAccessManager *network)
{
    auto *menus = new WebMenus(window, network);
    NewsUpdate *updates = &menus->updates();
    // Each pair names a menu action and the NewsUpdate slot it triggers; an action the window does
    // not have is skipped without notice.
    const std::pair<const char *, void (NewsUpdate::*)()> items[] = {
        {"news_bot", &NewsUpdate::downloadNews},
        {"pos_site_m", &NewsUpdate::openSite},
        {"pos_forum_m", &NewsUpdate::openForum},
        {"obnov_m", &NewsUpdate::checkForUpdate},
    };
    for (const auto &[name, slot] : items) {
        if (QAction *item = window.action(QString::fromLatin1(name)))
            QObject::connect(item, &QAction::triggered, updates, slot);
    }
    if (QAction *item = window.action(QStringLiteral("v_trey")))
        QObject::connect(item, &QAction::triggered, menus, &WebMenus::hideToTray);

    NamedTimer *news = menus->newsTimer();
    // The handler switches its own timer off first, so one arming gives one download; arming the
    // timer again repeats it.
    news->setHandler([news, updates] {
        news->setEnabled(false);
        updates->downloadNewsQuietly();
    });
    NamedTimer *update = menus->updateTimer();
    update->setHandler([update, updates] {
        update->setEnabled(false);
        updates->downloadUpdateNotice();
    });
    window.timers().add(*news);
    window.timers().add(*update);
    return menus;
}

WebMenus *installWebMenus(MainWindow &window, MultiBot &multiBot)
{
    WebMenus *menus = installWebMenus(window);
    multiBot.setHideMainWindow([menus] { menus->hideToTray(); });
    return menus;
}
