#pragma once

#include "files/ownnumbers.h"
#include "pipeline/messageintake.h"

// The program's own-number registry, as the main window gives it to the intake.
inline OwnNumberBook programOwnNumbers()
{
    return {[](const QString &number) { return OwnNumbers::isOwn(number); }, &OwnNumbers::noteLogin,
            &OwnNumbers::forgetLogin};
}
