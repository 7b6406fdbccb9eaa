#pragma once

#include "platform/dialogs.h"

#include <QObject>
#include <QString>

// Shows a session's or a connection's alerts as the window side does: a critical
// notification under the alert's key.
template<typename Source> void showAlerts(Source *source)
{
    QObject::connect(source, &Source::alert, source,
                     [](const QString &title, const QString &text, const QString &key) {
                         Dialogs::instance().notify(title, text, Dialogs::Icon::Critical, key);
                     });
}
