// The storage instance: the one the application installs is served, else a default made
// on first use; either writes what it holds back when the application quits.
#include "filesondisk.h"
#include "storage/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Runs the application's event loop once to its end, as the program ends.
void quitApplication()
{
    // A zero-delay timer queues the quit, so exec() starts the loop and returns at once, running
    // whatever the application does on quitting.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

} // namespace

// Each test starts from a discarded instance, so the default served is always a fresh one made on
// first use.
class tst_StorageInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultMadeOnFirstUse();
    void installedServedUntilGone_data();
    void installedServedUntilGone();
    void pendingWrittenWhenQuitting_data();
    void pendingWrittenWhenQuitting();
    void discardDropsPendingWork_data();
    void discardDropsPendingWork();

private:
    // A new temporary folder for each test, made in init(); the old one and its files go when it
    // is replaced or the fixture is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_StorageInstance::init()
{
    // Discarding first keeps an instance or pending writes left by an earlier test from leaking
    // into this one.
    Storage::discard();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_StorageInstance::cleanup()
{
    Storage::discard();
}

void tst_StorageInstance::defaultMadeOnFirstUse()
{
    Storage &first = Storage::instance();
    // Two calls without a discard in between must return the same object.
    QCOMPARE(&Storage::instance(), &first);
    const quint64 generation = first.generation();
    Storage::discard();
    // Discard replaces the default, and the replacement's generation is higher than the old one's.
    QVERIFY(Storage::instance().generation() > generation);
}

void tst_StorageInstance::installedServedUntilGone_data()
{
    QTest::addColumn<bool>("destroyed"); // else uninstalled with setInstance(nullptr)
    QTest::newRow("uninstalled") << false;
    QTest::newRow("destroyed") << true;
}

void tst_StorageInstance::installedServedUntilGone()
{
    QFETCH(bool, destroyed);
    // Calling instance() here makes the default before anything is installed, so the test can
    // check it is the same default afterwards.
    const quint64 before = Storage::instance().generation();
    auto owned = std::make_unique<Storage>();
    const quint64 generation = owned->generation();
    Storage::setInstance(owned.get());
    QCOMPARE(&Storage::instance(), owned.get());
    // Either way the installed storage stops being served; destroying it must not leave instance()
    // pointing at a dead object.
    if (destroyed)
        owned.reset();
    else
        Storage::setInstance(nullptr);
    // The default comes back as it was.
    QCOMPARE(Storage::instance().generation(), before);
    QVERIFY(Storage::instance().generation() != generation);
}

void tst_StorageInstance::pendingWrittenWhenQuitting_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("default") << false;
    QTest::newRow("installed") << true;
}

void tst_StorageInstance::pendingWrittenWhenQuitting()
{
    QFETCH(bool, installed);
    std::unique_ptr<Storage> owned;
    if (installed) {
        owned = std::make_unique<Storage>();
        Storage::setInstance(owned.get());
    }
    const QString path = m_dir->filePath(QStringLiteral("лог.txt"));
    Storage::instance().appendLater(path, QStringLiteral("line\r\n"), false);
    Storage::instance().prependLine(m_dir->filePath(QStringLiteral("new.txt")), "top\r\n", false);
    // An hour-long tick keeps the timer from writing first, so only quitting can put the lines on
    // disk.
    Storage::instance().setTickInterval(3'600'000); // no tick before the quit
    // Nothing is written when appendLater() is called.
    QCOMPARE(onDisk(path), QByteArray("<missing>"));
    quitApplication();
    QCOMPARE(onDisk(path), QByteArray("line\r\n"));
    QCOMPARE(onDisk(m_dir->filePath(QStringLiteral("new.txt"))), QByteArray("top\r\n"));
}

void tst_StorageInstance::discardDropsPendingWork_data()
{
    // Reuses the same two rows: the default and an installed storage.
    pendingWrittenWhenQuitting_data();
}

void tst_StorageInstance::discardDropsPendingWork()
{
    QFETCH(bool, installed);
    std::unique_ptr<Storage> owned;
    if (installed) {
        owned = std::make_unique<Storage>();
        Storage::setInstance(owned.get());
    }
    const quint64 generation = Storage::instance().generation();
    const QString path = m_dir->filePath(QStringLiteral("лог.txt"));
    Storage::instance().appendLater(path, QStringLiteral("line\r\n"), false);
    Storage::discard();
    QVERIFY(Storage::instance().generation() != generation);
    // Both the new default and the installed storage are flushed, so a dropped line cannot surface
    // from either one.
    Storage::instance().flushAll();
    if (owned)
        owned->flushAll();
    QCOMPARE(onDisk(path), QByteArray("<missing>"));
}

// The GUI-less main creates the QCoreApplication that quitApplication() runs.
QTEST_GUILESS_MAIN(tst_StorageInstance)
#include "tst_storageinstance.moc"
