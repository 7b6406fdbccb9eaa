/*
 * Turns the login window's boxes into a log-in on the session. submit checks the distribution list
 * and then the number, takes the slot from the list, optionally remembers the login, and starts
 * the session's log-in against loginServer(). rememberedLogin only reads the two login files for
 * display, and loginServer combines the general settings with the address file.
 */
#include "connection/loginform.h"

#include "core/cp1251.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "session/icqsession.h"
#include "session/loginexchange.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

LoginForm::LoginForm(IcqSession &session)
    : m_session(session)
{}

LoginForm::Outcome LoginForm::submit(const QString &number, const QString &password, bool remember)
{
    // The empty-list check comes first, so with no secondary bots the caller gets
    // NoDistributionList even for a malformed number.
    if (distributionListEmpty())
        return Outcome::NoDistributionList;
    if (!numberFromText(number))
        return Outcome::BadNumber;

    // The slot is set only after both checks pass; on an early return m_slot keeps its earlier
    // value.
    m_slot = DistributionList::load().slotForNumber(number);
    if (remember)
        // The login goes on; a login the disk refused is the storage layer's report.
        (void)RememberedLogin::write(number, password);
    // Passwords of any length: the login packet roasts them cyclically, like every log-in.
    m_session.startLogin(m_slot, Credentials{number, password}, loginServer());
    return Outcome::Started;
}

std::optional<LoginForm::Credentials> LoginForm::rememberedLogin() const
{
    // The remembered login file wins; the stored login file is read only when it yields nothing.
    if (const std::optional<RememberedLogin::Boxes> remembered = RememberedLogin::read())
        return Credentials{remembered->number, remembered->password};

    const std::optional<StoredLogin::FileLogin> stored = StoredLogin::readFile();
    // No stored login file, or one without a number, leaves the boxes empty.
    if (!stored)
        return std::nullopt;
    // Showing the login never changes the session's own login.
    if (!stored->uin)
        return std::nullopt;
    // The number is shown in decimal.
    return Credentials{QString::number(*stored->uin), stored->password};
}

LoginForm::Server LoginForm::loginServer()
{
    const Settings settings = Settings::read();
    Server server;
    server.host = settings.server();
    // An empty Server entry falls back first to the address file's LoginServer entry, then to
    // login.icq.com.
    if (server.host.isEmpty())
        server.host = Addresses::value(LoginServerKey).value_or(FallbackLoginHost);
    server.port = settings.port();
    return server;
}

bool LoginForm::distributionListEmpty()
{
    return DistributionList::isEmpty();
}

std::optional<qint32> LoginForm::numberFromText(const QString &text)
{
    return DistributionList::loginNumber(text);
}
