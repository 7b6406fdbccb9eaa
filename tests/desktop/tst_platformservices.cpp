/*
 * Checks that installPlatformServices replaces each service's process-wide instance with the
 * desktop one for as long as its result lives, and that the defaults return once that result is
 * destroyed. Inside that scope, the autostart service is driven through a real XDG entry written
 * under a temporary config folder.
 */
#include "desktop/platformservices.h"
#include "desktop/widgetdialogs.h"
#include "desktop/xdgautostart.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/power.h"
#include "platform/sound.h"
#include "platform/webopener.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPlatformServices : public QObject
{
    Q_OBJECT

private slots:
    void realServicesServeWhileInstalled();
};

void TestPlatformServices::realServicesServeWhileInstalled()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Pointing XDG_CONFIG_HOME at the temporary folder keeps the entry out of the user's own
    // configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    // The defaults are kept so they can be compared after the services are gone.
    Dialogs *const defaultDialogs = &Dialogs::instance();
    Sound *const defaultSound = &Sound::instance();
    WebOpener *const defaultOpener = &WebOpener::instance();
    Power *const defaultPower = &Power::instance();
    Autostart *const defaultAutostart = &Autostart::instance();
    QVERIFY(!dynamic_cast<WidgetDialogs *>(defaultDialogs));
    // The default autostart reports itself off before anything is installed.
    QVERIFY(!defaultAutostart->isEnabled());

    {
        const auto services = installPlatformServices(
            {QStringLiteral("korvane"), QStringLiteral("--home"), QStringLiteral("/srv/bot")});
        QVERIFY(dynamic_cast<WidgetDialogs *>(&Dialogs::instance()));
        QVERIFY(&Sound::instance() != defaultSound);
        QVERIFY(&WebOpener::instance() != defaultOpener);
        QVERIFY(&Power::instance() != defaultPower);
        QVERIFY(dynamic_cast<XdgAutostart *>(&Autostart::instance()));

        // The autostart entry carries the program's folder.
        QVERIFY(Autostart::instance().setEnabled(true));
        QFile entry(XdgAutostart::entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The arguments after the first end a line of the entry, so the program starts in the same
        // folder.
        QVERIFY(entry.readAll().contains(" --home /srv/bot\n"));
        // Turned off again before the installed services go away.
        QVERIFY(Autostart::instance().setEnabled(false));
    }

    // With the services object destroyed, every instance is the default again.
    QCOMPARE(&Dialogs::instance(), defaultDialogs);
    QCOMPARE(&Sound::instance(), defaultSound);
    QCOMPARE(&WebOpener::instance(), defaultOpener);
    QCOMPARE(&Power::instance(), defaultPower);
    QCOMPARE(&Autostart::instance(), defaultAutostart);
}

QTEST_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
