/*
 * Reaches the program's web site. A version check loads the version file, parses its announcements
 * off the event loop and compares each with ProgramVersion, turning the result into boxes shown
 * one at a time through the injected Box. A Yes on a box that offers a download opens the new
 * version's address in the browser. Page openings and file downloads go through siteAddress(),
 * which yields nothing when the site is not configured, and downloads are handed to
 * DownloadControl into the program folder. m_pendingChecks counts version checks from check()
 * until their finishCheck().
 */
#include "updates/newsupdate.h"

#include "core/linetexts.h"
#include "core/programfolder.h"
#include "engine/boundedxml.h"
#include "engine/offloop.h"
#include "engine/webaddresses.h"
#include "engine/webcommon.h"
#include "platform/webopener.h"
#include "settings/supportcontacts.h"
#include "storage/textfile.h"
#include "updates/downloadcontrol.h"

#include <QNetworkAccessManager>

namespace {

// The number each dot-separated part starts with; 0 for a part without digits.
QList<qulonglong> versionParts(const QString &version)
{
    // Each part keeps its leading ASCII digits, at most 18 so the number fits in a qulonglong; an
    // empty prefix converts to 0. For example, "1.10b.x" gives 1, 10 and 0.
    QList<qulonglong> parts;
    for (const QString &part : version.trimmed().split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        while (digits < part.size() && digits < 18 && part.at(digits).isDigit() &&
               part.at(digits).unicode() < 128)
            ++digits;
        parts.append(part.left(digits).toULongLong());
    }
    return parts;
}

} // namespace

NewsUpdate::NewsUpdate(DownloadControl &downloads, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_timeoutMs(WebAddresses::TimeoutMs)
{}

int NewsUpdate::compareVersions(const QString &a, const QString &b)
{
    const QList<qulonglong> left = versionParts(a);
    const QList<qulonglong> right = versionParts(b);
    // Parts are compared up to the longer list, a missing part counting as 0: "1.10" against
    // "1.9.3" returns 1 at the second part, and "1.9" against "1.9.0" returns 0.
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qulonglong l = left.value(i, 0);
        const qulonglong r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<QList<NewsUpdate::Announcement>> NewsUpdate::parseVersionFile(const QByteArray &bytes)
{
    BoundedXml xml(bytes);
    QList<Announcement> announcements;
    // An empty or malformed document has no first element and gives nullopt; a well-formed one
    // under another root gives an empty list.
    if (!xml.readNextStartElement())
        return std::nullopt;
    if (xml.name() == QLatin1String("UIN")) {
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("REPORT")) {
                xml.skipCurrentElement();
                continue;
            }
            while (xml.readNextStartElement()) {
                // Each announcement is a box for the operator: a few are all a site has to say.
                if (xml.name() != QLatin1String("FUNCTIONS") || announcements.size() >= MaxAnnouncements) {
                    xml.skipCurrentElement();
                    continue;
                }
                Announcement announcement;
                bool haveStatus = false;
                bool haveNotes = false;
                while (xml.readNextStartElement()) {
                    // Only the first STATUS and the first NEW count; repeats are skipped, and an
                    // announcement missing either keeps an empty field.
                    if (xml.name() == QLatin1String("STATUS") && !haveStatus) {
                        announcement.status = xml.readText(MaxStatusLength);
                        haveStatus = true;
                    } else if (xml.name() == QLatin1String("NEW") && !haveNotes) {
                        announcement.notes = xml.readText(MaxNotesLength);
                        haveNotes = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                announcements.append(announcement);
            }
        }
    } else {
        xml.skipCurrentElement();
    }
    // The whole document must be well-formed, and within the bounds, before anything of it
    // counts.
    if (!xml.readToEnd())
        return std::nullopt;
    return announcements;
}

void NewsUpdate::openWebPage(const QString &address)
{
    WebOpener::instance().open(address);
}

std::optional<QString> NewsUpdate::siteAddress(const QString &path, bool tellOperator) const
{
    const std::optional<QUrl> url = WebAddresses::url(WebAddresses::Site, path);
    if (!url) {
        // Only an operator's click gets this box, so it may wait for him.
        if (tellOperator)
            Dialogs::instance().message(QString(), SupportContacts::NoSiteText, Dialogs::Icon::Information,
                                        Dialogs::Buttons::Ok);
        return std::nullopt;
    }
    return url->toString(QUrl::FullyEncoded);
}

void NewsUpdate::checkForUpdate()
{
    check(false);
}

void NewsUpdate::checkAtStartup()
{
    check(true);
}

void NewsUpdate::check(bool atStartup)
{
    // The start-up check passes false, so an unconfigured site raises no box there.
    const std::optional<QString> address = siteAddress(VersionPath, !atStartup);
    if (!address)
        return;
    // Every path below, a failed load or a parsed result of either kind, calls finishCheck() once,
    // so this count comes back down.
    ++m_pendingChecks;
    WebLoad::get(*m_network, QUrl(*address), m_timeoutMs, this,
                 [this, atStartup](bool ok, const QByteArray &body) {
                     // A failed load ends the check without a word, from the menu and at start-up.
                     if (!ok) {
                         finishCheck();
                         return;
                     }
                     // Read off the event loop: a hostile version file holds nothing up.
                     using Parsed = std::optional<QList<Announcement>>;
                     OffLoop::run<Parsed>(
                         this, [body] { return parseVersionFile(body); },
                         [this, atStartup](const Parsed &announcements) {
                             if (announcements)
                                 handleAnnouncements(*announcements, atStartup);
                             finishCheck();
                         });
                 });
}

void NewsUpdate::finishCheck()
{
    --m_pendingChecks;
    Q_EMIT checkFinished();
}

void NewsUpdate::handleAnnouncements(const QList<Announcement> &announcements, bool atStartup)
{
    for (const Announcement &announcement : announcements) {
        // An announcement without a version says nothing.
        if (announcement.status.trimmed().isEmpty())
            continue;
        // Equal versions are not newer: a status of 1.9.3 against ProgramVersion 1.9.3 compares 0
        // and, from the menu, queues LatestText, once for each such announcement.
        const bool newer = compareVersions(announcement.status, ProgramVersion) > 0;
        if (!newer) {
            if (!atStartup)
                queueBox({LatestText, Dialogs::Buttons::Ok, false});
            continue;
        }
        QString text = QStringLiteral("Вышла новая версия программы.") + CrLf +
                       QStringLiteral("Актуальная версия: ") + announcement.status + CrLf;
        // The start-up box leaves out the notes and only names the version.
        if (!atStartup)
            text += CrLf + QStringLiteral("Новое в программе:") + CrLf + announcement.notes + CrLf + CrLf;
        text += QStringLiteral("Скачать?");
        queueBox({text, Dialogs::Buttons::YesNo, true});
    }
}

void NewsUpdate::queueBox(const QueuedBox &box)
{
    // While a box is open the new one stays queued; that box's answer shows the next.
    m_boxes.append(box);
    if (!m_boxOpen)
        showNextBox();
}

void NewsUpdate::showNextBox()
{
    // One box at a time, in document order: the next shows when the last is answered.
    if (m_boxes.isEmpty() || !m_box) {
        // Without a Box set, the queue is dropped, so boxes queued before setBox() are never
        // shown.
        m_boxes.clear();
        return;
    }
    const QueuedBox box = m_boxes.takeFirst();
    // m_boxOpen is set before m_box is called, so boxes queued meanwhile wait for this one's
    // answer.
    m_boxOpen = true;
    m_box(BoxTitle, box.text, box.buttons,
          [this, offersDownload = box.offersDownload](Dialogs::Button button) {
              m_boxOpen = false;
              if (offersDownload && button == Dialogs::Button::Yes) {
                  // siteAddress is asked with false here, so on an unconfigured site the Yes does
                  // nothing.
                  if (const std::optional<QString> address = siteAddress(NewVersionPath, false))
                      openWebPage(*address);
              }
              showNextBox();
          });
}

void NewsUpdate::openSite()
{
    if (const std::optional<QString> address = siteAddress(QString(), true))
        openWebPage(*address);
}

void NewsUpdate::openForum()
{
    if (const std::optional<QString> address = siteAddress(ForumPath, true))
        openWebPage(*address);
}

void NewsUpdate::download(const QString &path, const QString &file)
{
    // No box for an unconfigured site, and the identifier download() returns, empty or not, is not
    // kept.
    if (const std::optional<QString> address = siteAddress(path, false))
        m_downloads.download(*address, ProgramFolder::path(file));
}

void NewsUpdate::downloadNews()
{
    // Unlike the quiet download, a menu click on an unconfigured site gets the no-site box.
    if (const std::optional<QString> address = siteAddress(NewsPath, true))
        m_downloads.download(*address, ProgramFolder::path(NewsFile));
}

void NewsUpdate::downloadNewsQuietly()
{
    download(NewsPath, NewsFile);
}

void NewsUpdate::downloadUpdateNotice()
{
    TextFile::remove(NoticeFile);
    download(NoticePath, NoticeFile);
}
