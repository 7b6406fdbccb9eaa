#pragma once

#include "platform/dialogs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DownloadControl;
class QNetworkAccessManager;

// The "О программе" items that reach the program's web site: the update check (from the
// menu and at start-up), the news download, and the site and forum pages.
class NewsUpdate : public QObject
{
    Q_OBJECT
public:
    static inline const QString ProgramVersion = QStringLiteral("1.9.3");
    static inline const QString ForumPath = QStringLiteral("/forum/");
    static inline const QString VersionPath = QStringLiteral("/rss/vers.xml");
    static inline const QString NewVersionPath = QStringLiteral("/NEWKorvane.zip");
    static inline const QString NewsPath = QStringLiteral("/news.txt");
    static inline const QString NoticePath = QStringLiteral("/obno.txt");
    static inline const QString NewsFile = QStringLiteral("\\news.txt");
    static inline const QString NoticeFile = QStringLiteral("\\obno.txt");

    static inline const QString BoxTitle = QStringLiteral("Новая версия");
    static inline const QString LatestText = QStringLiteral("У вас самая последняя версия");

    // What is kept of a version file: the first announcements, each field cut short.
    static constexpr int MaxAnnouncements = 16;
    static constexpr qsizetype MaxStatusLength = 64;
    static constexpr qsizetype MaxNotesLength = 16 * 1024;

    struct Announcement
    {
        QString status; // the announced version
        QString notes;  // what the new release brings
    };

    // A box that does not block: answered(button) runs when the operator has clicked.
    using Box = std::function<void(const QString &title, const QString &text, Dialogs::Buttons buttons,
                                   std::function<void(Dialogs::Button)> answered)>;

    // downloads is not owned and must outlive this; network likewise (nullptr: own one).
    NewsUpdate(DownloadControl &downloads, QNetworkAccessManager *network = nullptr,
               QObject *parent = nullptr);

    // The box the answers are shown in; without one they are dropped.
    void setBox(Box box) { m_box = std::move(box); }
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // "Проверить обновление".
    void checkForUpdate();
    // The start-up's quiet check (AutoUpdate 1): only a newer version shows a box.
    void checkAtStartup();
    // "Посетить сайт" and "Посетить форум".
    void openSite();
    void openForum();
    // "Новости": the news file from the site.
    void downloadNews();
    // The timers news_t and obno_t: the news and the update notice, without a box.
    void downloadNewsQuietly();
    void downloadUpdateNotice();

    // Opens an address in the operator's browser without waiting.
    static void openWebPage(const QString &address);

    // Compares dot-separated versions part by part as numbers (a missing part counts
    // as 0): negative, zero or positive as a is older, the same or newer than b.
    static int compareVersions(const QString &a, const QString &b);
    // The announcements of UIN/REPORT/FUNCTIONS in document order; nullopt when the
    // bytes are not a well-formed document or pass a bound of BoundedXml. Safe on any
    // thread.
    static std::optional<QList<Announcement>> parseVersionFile(const QByteArray &xml);

    // Version checks waiting for the version file.
    int pendingChecks() const { return m_pendingChecks; }

Q_SIGNALS:
    // The version file's answer has been handled (its boxes raised or queued).
    void checkFinished();

private:
    struct QueuedBox
    {
        QString text;
        Dialogs::Buttons buttons = Dialogs::Buttons::Ok;
        bool offersDownload = false;
    };

    void check(bool atStartup);
    void handleAnnouncements(const QList<Announcement> &announcements, bool atStartup);
    void finishCheck();
    void queueBox(const QueuedBox &box);
    void showNextBox();
    // The site's address of path; nullopt (and, from the menu, a box) when not configured.
    std::optional<QString> siteAddress(const QString &path, bool tellOperator) const;
    void download(const QString &path, const QString &file);

    DownloadControl &m_downloads;
    QNetworkAccessManager *m_network = nullptr;
    Box m_box;
    int m_timeoutMs;
    int m_pendingChecks = 0;
    QList<QueuedBox> m_boxes;
    bool m_boxOpen = false;
};
