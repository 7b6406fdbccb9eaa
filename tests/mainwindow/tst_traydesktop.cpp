// The tray icon on a real X display with a notification area (Xvfb and a tray host,
// started by run_tray_test.sh): "В трей" hides the window behind one icon, and the
// icon brings it back.
#include "mainwindow/trayicon.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

class tst_TrayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hidesBehindOneIconAndComesBack();
    void comesBackWhereItWas();
};

void tst_TrayDesktop::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
}

void tst_TrayDesktop::hidesBehindOneIconAndComesBack()
{
    if (qEnvironmentVariableIsEmpty("KORVANE_TRAY_HOST"))
        QSKIP("needs a tray host");
    // The tray host claims the notification area shortly after it starts.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    TrayIcon tray(window);
    tray.hideToTray();
    tray.hideToTray();
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(tray.iconShown());
    QCOMPARE(window.findChildren<QSystemTrayIcon *>().size() + tray.findChildren<QSystemTrayIcon *>().size(),
             1);
    QCOMPARE(tray.icon()->toolTip(), TrayIcon::ToolTip);

    // A click on the icon brings the window back and takes the icon away.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isVisible());
    QTRY_VERIFY(!tray.iconShown());
}

void tst_TrayDesktop::comesBackWhereItWas()
{
    // A window shown again keeps its place only where the program names it to the window
    // manager: else the manager places it anew, as a window never shown before.
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        QSKIP("needs xprop");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();

    TrayIcon tray(window);
    tray.setTrayAvailable([] { return true; });
    tray.hideToTray();
    QTRY_VERIFY(!window.isVisible());
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QProcess hints;
    hints.start(xprop,
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY(hints.waitForFinished(20000));
    const QString said = QString::fromLocal8Bit(hints.readAllStandardOutput());
    QVERIFY2(said.contains(QLatin1String("specified location")), qPrintable(said));
    QCOMPARE(window.geometry(), before);
}

QTEST_MAIN(tst_TrayDesktop)
#include "tst_traydesktop.moc"
