/*
 * Holds the program's single Dialogs instance behind a static accessor. When none is installed, it
 * falls back to a local implementation that only logs, so boxes never block before the real ones
 * exist.
 */
#include "platform/dialogs.h"

#include <QDebug>

namespace {

// Used until the program installs the real boxes: logs and answers like a Cancel.
class LoggingDialogs : public Dialogs
{
public:
    Button message(const QString &title, const QString &text, Icon, Buttons buttons) override
    {
        qWarning().noquote() << "box:" << title << text;
        // Only an Ok box answers Ok; OkCancel, YesNo and YesNoCancel boxes all answer Cancel.
        return buttons == Buttons::Ok ? Button::Ok : Button::Cancel;
    }
    void notify(const QString &title, const QString &text, Icon, const QString &) override
    {
        qWarning().noquote() << "box:" << title << text;
    }
    // Input and file dialogs answer empty text, as a Cancel would.
    QString input(const QString &, const QString &, const QString &) override { return {}; }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
};

Dialogs *g_dialogs = nullptr;

} // namespace

void Dialogs::ask(const QString &title, const QString &text, Icon icon, Buttons buttons,
                  std::function<void(Button)> answered)
{
    // The default blocks in message() and calls the callback before returning; with no callback,
    // the answer is dropped.
    const Button answer = message(title, text, icon, buttons);
    if (answered)
        answered(answer);
}

Dialogs &Dialogs::instance()
{
    // Built on the first call, so the fallback's lifetime is the program's.
    static LoggingDialogs fallback;
    return g_dialogs ? *g_dialogs : fallback;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    // The instance is not owned: the caller keeps it alive until it is replaced or reset with
    // nullptr.
    g_dialogs = dialogs;
}

QString Dialogs::programTitle()
{
    return QStringLiteral("Korvane");
}
