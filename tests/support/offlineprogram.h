#pragma once

// The whole program, not logged in, over a fresh program folder with boxes recorded: for
// the tests of the operator's windows. A test class derives from it, calls setUpProgram()
// from init() and tearDownProgram() from cleanup(). Header only: a test that includes it
// links Korvane::MainWindowUi and Korvane::OnlineTestSupport.
#include "app/botapplication.h"
#include "commandwindows/command_manager_window.h"
#include "mainwindow/main_window.h"
#include "platform/recordingdialogs.h"
#include "settingswindows/about_window.h"
#include "settingswindows/antispam_window.h"
#include "settingswindows/notepad_window.h"
#include "settingswindows/settings_window.h"
#include "support/programhome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QRect>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>

class OfflineProgram : public QObject
{
protected:
    void setUpProgram()
    {
        m_home = std::make_unique<ProgramHome>();
        QVERIFY(m_home->isValid());
        m_dialogs = RecordingDialogs();
        Dialogs::setInstance(&m_dialogs);
        m_bot = std::make_unique<BotApplication>();
    }
    void tearDownProgram()
    {
        m_bot.reset();
        Dialogs::setInstance(nullptr);
        m_home.reset();
    }

    MainWindow &main() const { return m_bot->mainWindow(); }
    // The frame of the child window the roster knows by name.
    QMdiSubWindow *frameNamed(const QString &name) const
    {
        QWidget *window = main().findWindow(name);
        return window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
    }
    // The main window's area for its child windows.
    QRect area() const { return main().mdiArea()->viewport()->rect(); }
    static QString describe(const QRect &rect)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    }
    // Every child window shown lies inside the area.
    void verifyAllInside() const
    {
        for (QMdiSubWindow *frame : main().mdiArea()->subWindowList()) {
            if (frame->isHidden())
                continue;
            QVERIFY2(area().contains(frame->geometry()),
                     qPrintable(QStringLiteral("%1 at %2 leaves the %3 area")
                                    .arg(frame->widget()->objectName(), describe(frame->geometry()),
                                         describe(area()))));
        }
    }

    // The child windows the roster opens, one after the other: check is called with each
    // window shown (withKeyboard: once it has the keyboard) and its layouts done, and the
    // window is closed after it. A failure says in which window.
    void forEachChildWindow(const std::function<void(const QString &name, QWidget *window)> &check,
                            bool withKeyboard = false)
    {
        for (const QString &name : main().roster().names()) {
            if (main().roster().placement(name) != WindowRoster::Placement::Child)
                continue;
            QWidget *window = main().showWindow(name);
            QVERIFY2(window, qPrintable(name));
            QMdiSubWindow *frame = frameNamed(name);
            if (!frame || frame->isHidden() || window->isHidden())
                continue;
            if (withKeyboard) {
                QTRY_VERIFY_WITH_TIMEOUT(
                    QApplication::focusWidget() && frame->isAncestorOf(QApplication::focusWidget()), 20000);
            }
            // The layouts the opening asked for, as the next paint would have them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            check(name, window);
            if (QTest::currentTestFailed()) {
                qWarning("in %s", qPrintable(name));
                return;
            }
            frame->close();
            QTRY_VERIFY_WITH_TIMEOUT(!main().findWindow(name), 20000);
        }
    }

    // The button brought into sight as an operator would, by the scroll bars around it,
    // and then wholly inside everything around it up to the main window's area.
    void verifyReachable(QAbstractButton *button) const
    {
        // The layouts the last resize asked for, as the next paint would have them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QWidget *around = button->parentWidget(); around; around = around->parentWidget()) {
            if (auto *scroller = qobject_cast<QScrollArea *>(around))
                scroller->ensureWidgetVisible(button, 0, 0);
        }
        const QString name = button->text().isEmpty() ? button->objectName() : button->text();
        for (QWidget *around = button->parentWidget(); around != main().mdiArea()->viewport();
             around = around->parentWidget()) {
            QVERIFY(around);
            const QRect shown(button->mapTo(around, QPoint(0, 0)), button->size());
            // A button stretched wider than the room around it fills that room.
            const QRect inSight = shown & around->rect();
            const bool fills = shown.width() > around->width() && inSight.width() == around->width() &&
                               inSight.height() == shown.height();
            QVERIFY2(around->rect().contains(shown) || fills,
                     qPrintable(QStringLiteral("\"%1\" at %2 cut by %3 %4")
                                    .arg(name, describe(shown),
                                         QString::fromLatin1(around->metaObject()->className()),
                                         describe(around->rect()))));
        }
        const QRect inArea(button->mapTo(main().mdiArea()->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(
            area().contains(inArea) || (inArea & area()).height() == inArea.height(),
            qPrintable(QStringLiteral("\"%1\" at %2 of %3").arg(name, describe(inArea), describe(area()))));
    }

    // Five child windows opened, the about window made active, then the menu's cascade:
    // every window inside the area and the active one on top. The windows bottom first.
    QList<QMdiSubWindow *> cascadeFive()
    {
        const QStringList windows{
            QLatin1String(SettingsWindow::RosterKey), QLatin1String(CommandManagerWindow::RosterKey),
            QLatin1String(AboutWindow::RosterKey), QLatin1String(AntiSpamWindow::RosterKey),
            QLatin1String(NotepadWindow::RosterKey)};
        for (const QString &name : windows) {
            if (!main().showWindow(name)) {
                QTest::qFail(qPrintable(QStringLiteral("%1 does not open").arg(name)), __FILE__, __LINE__);
                return {};
            }
        }
        const QString active = QLatin1String(AboutWindow::RosterKey);
        if (!main().showWindow(active)) {
            QTest::qFail("the about window is not made active", __FILE__, __LINE__);
            return {};
        }
        main().action(QStringLiteral("soft_kask"))->trigger();
        verifyAllInside();
        const QList<QMdiSubWindow *> stack = main().mdiArea()->subWindowList(QMdiArea::StackingOrder);
        if (main().mdiArea()->activeSubWindow() != frameNamed(active) || stack.isEmpty() ||
            stack.last() != frameNamed(active)) {
            QTest::qFail("the active window is not on top after the cascade", __FILE__, __LINE__);
            return {};
        }
        return stack;
    }

    std::unique_ptr<ProgramHome> m_home;
    RecordingDialogs m_dialogs;
    std::unique_ptr<BotApplication> m_bot;
};
