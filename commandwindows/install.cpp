/*
 * Creates one CommandWizard and one AdditionalCommandsList, both children of owner, and registers
 * a factory for each command window in the roster. Windows registered with addWindow get a title
 * and Child placement; those registered with registerFactory get only the factory. Factories that
 * need a shared object hold it through a QPointer and return nullptr once that object has been
 * destroyed. The wizard is returned to the caller, while ownership stays with owner.
 */
#include "commandwindows/install.h"

#include "commands/commandeditor.h"
#include "commands/sidetexts.h"
#include "commandwindows/answer_pages_window.h"
#include "commandwindows/command_manager_window.h"
#include "commandwindows/command_search_window.h"
#include "commandwindows/command_wizard_window.h"
#include "commandwindows/group_windows.h"
#include "commandwindows/side_windows.h"
#include "windowkit/windowhost.h"

#include <QPointer>

CommandWizard *installCommandWindows(WindowHost &roster, QObject *owner)
{
    // Owned by owner through the QObject parent. The QPointer below becomes null when owner
    // destroys it, so no factory builds a window on a dead object.
    auto *wizard = new CommandWizard(owner);
    const QPointer<CommandWizard> shared(wizard);
    // The roster is captured by reference so the built window can open other windows through it;
    // the roster also holds this factory.
    roster.registerFactory(QLatin1String(CommandManagerWindow::RosterKey),
                           [shared, &roster](QWidget *parent) -> QWidget * {
                               return shared ? new CommandManagerWindow(*shared, roster, parent) : nullptr;
                           });
    roster.addWindow(QLatin1String(CommandWizardWindow::RosterKey),
                     QStringLiteral("Добавление команды. Шаг 1."), WindowHost::Placement::Child,
                     [shared, &roster](QWidget *parent) -> QWidget * {
                         return shared ? new CommandWizardWindow(*shared, roster, parent) : nullptr;
                     });
    roster.addWindow(QLatin1String(AnswerPagesWindow::RosterKey),
                     QStringLiteral("Добавление команды. Шаг 2."), WindowHost::Placement::Child,
                     [shared](QWidget *parent) -> QWidget * {
                         return shared ? new AnswerPagesWindow(*shared, parent) : nullptr;
                     });
    // Windows that need no shared object are built unconditionally.
    roster.addWindow(QLatin1String(CommandSearchWindow::RosterKey),
                     QStringLiteral("Расширенный поиск команд"), WindowHost::Placement::Child,
                     [](QWidget *parent) -> QWidget * { return new CommandSearchWindow(parent); });
    roster.registerFactory(QLatin1String(UnknownReplyWindow::RosterKey),
                           [](QWidget *parent) -> QWidget * { return new UnknownReplyWindow(parent); });
    roster.registerFactory(QLatin1String(UnknownCommandLogWindow::RosterKey),
                           [](QWidget *parent) -> QWidget * { return new UnknownCommandLogWindow(parent); });
    roster.registerFactory(QLatin1String(BotInfoWindow::RosterKey),
                           [](QWidget *parent) -> QWidget * { return new BotInfoWindow(parent); });
    // A second shared object, owned by owner and checked the same way in both factories that use
    // it.
    const QPointer<AdditionalCommandsList> additional(new AdditionalCommandsList(owner));
    roster.registerFactory(QLatin1String(AdditionalCommandsWindow::RosterKey),
                           [additional, &roster](QWidget *parent) -> QWidget * {
                               return additional ? new AdditionalCommandsWindow(*additional, roster, parent)
                                                 : nullptr;
                           });
    roster.addWindow(QLatin1String(AddAdditionalCommandWindow::RosterKey),
                     QStringLiteral("Добавить команду в список"), WindowHost::Placement::Child,
                     [additional](QWidget *parent) -> QWidget * {
                         return additional ? new AddAdditionalCommandWindow(*additional, parent) : nullptr;
                     });
    roster.addWindow(QLatin1String(HelpEmbeddingWindow::RosterKey), QStringLiteral("Встроить помощь"),
                     WindowHost::Placement::Child,
                     [](QWidget *parent) -> QWidget * { return new HelpEmbeddingWindow(parent); });
    roster.registerFactory(QLatin1String(GroupManagerWindow::RosterKey),
                           [shared, &roster](QWidget *parent) -> QWidget * {
                               return shared ? new GroupManagerWindow(*shared, roster, parent) : nullptr;
                           });
    // The title comes from the window class's own constant, the same one it sets on itself.
    roster.addWindow(QLatin1String(CommandImportWindow::RosterKey), CommandImportWindow::Title,
                     WindowHost::Placement::Child,
                     [](QWidget *parent) -> QWidget * { return new CommandImportWindow(parent); });
    return wizard;
}
