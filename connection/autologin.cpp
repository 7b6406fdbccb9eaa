#include "connection/autologin.h"

#include "connection/loginform.h"
#include "files/distributionlist.h"
#include "session/icqsession.h"

namespace AutoLogin {

int logIn(IcqSession &session, const ::Credentials &credentials)
{
    // The same server the button uses, so both log-ins reach the same place.
    const int slot = DistributionList::load().slotForNumber(credentials.number);
    session.startLogin(slot, credentials, LoginForm::loginServer());
    return slot;
}

} // namespace AutoLogin
