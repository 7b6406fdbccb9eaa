// The help and news windows: the help file shown whole in a window of its own, read once
// per opening; the news shown with every line end a line break, the download deleted.
#include "infowindowsfixture.h"

#include "settings/infotexts.h"
#include "settingswindows/help_window.h"
#include "settingswindows/news_window.h"
#include "storage/textfile.h"
#include "support/controls.h"
#include "support/demohome.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>

namespace {
// The value bytes() returns for a file that does not exist. In newsShown it also marks the row
// where all_news.txt is not written at all.
const QByteArray Missing = "<missing>";
// The help file in the source tree's data folder; KORVANE_SOURCE_DIR is joined to the path by
// literal concatenation.
const QString ShippedHelp = QStringLiteral(KORVANE_SOURCE_DIR "/data/Помощь.txt");
} // namespace

// setUp and tearDown from InfoWindowsFixture run around every test slot.
class tst_HelpNewsWindows : public InfoWindowsFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void helpShownWhole();
    void helpMissing();
    void helpReadOncePerOpening();
    void shippedHelpFile();
    void demoFolderGetsTheHelp();
    void newsShown_data();
    void newsShown();
    void newsWindowListed();
};

void tst_HelpNewsWindows::helpShownWhole()
{
    // "Помощь" and two more lines, Windows-1251, CR LF.
    QVERIFY(write(QStringLiteral("Помощь.txt"),
                  "\xcf\xee\xec\xee\xf9\xfc\r\n\r\n\xc1\xee\xf2 - \xfd\xf2\xee bot.\r\n"));
    // The help window opens on its own (isWindow) with the title "Помощь", and shows the file with
    // \n in place of each CR LF.
    auto *form = open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(form->isWindow());
    QCOMPARE(form->windowTitle(), QStringLiteral("Помощь"));
    QCOMPARE(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->toPlainText(),
             QStringLiteral("Помощь\n\nБот - это bot.\n"));
    // Read-only, and the vertical scroll bar is always shown.
    QVERIFY(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->isReadOnly());
    QCOMPARE(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->verticalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOn);
    // Opening only reads the file: its bytes stay as written.
    QCOMPARE(bytes(QStringLiteral("Помощь.txt")),
             QByteArray("\xcf\xee\xec\xee\xf9\xfc\r\n\r\n\xc1\xee\xf2 - \xfd\xf2\xee bot.\r\n"));
}

void tst_HelpNewsWindows::helpMissing()
{
    // Without a help file the box shows InfoTexts::HelpMissingText. No dialog comes up and no file
    // is created.
    auto *form = open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey));
    QVERIFY(form);
    QCOMPARE(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->toPlainText(),
             InfoTexts::HelpMissingText);
    QVERIFY(m_dialogs.shown.isEmpty());
    QCOMPARE(bytes(QStringLiteral("Помощь.txt")), Missing);
}

void tst_HelpNewsWindows::helpReadOncePerOpening()
{
    QVERIFY(write(QStringLiteral("Помощь.txt"), "first\r\n"));
    auto *form = open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(write(QStringLiteral("Помощь.txt"), "second\r\n"));
    // Opening while the window is still shown returns the same window and does not read the
    // changed file, so the box still says "first".
    QCOMPARE(open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey)), form);
    QCOMPARE(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->toPlainText(),
             QStringLiteral("first\n"));

    // Only after the window is closed does the next opening read the file anew and show "second".
    closeWindow(QLatin1String(HelpWindow::RosterKey));
    form = open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey));
    QVERIFY(form);
    QCOMPARE(control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->toPlainText(),
             QStringLiteral("second\n"));
}

void tst_HelpNewsWindows::shippedHelpFile()
{
    QFile file(ShippedHelp);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(ShippedHelp));
    const QByteArray shipped = file.readAll();
    // More than 1000 bytes, so an empty or cut-down file fails.
    QVERIFY(shipped.size() > 1000);
    // Windows-1251 with CR LF: every LF follows a CR, and the text is not UTF-8.
    QVERIFY(shipped.endsWith("\r\n"));
    // Every LF and every CR must belong to a CR LF pair.
    QCOMPARE(shipped.count('\n'), shipped.count("\r\n"));
    QCOMPARE(shipped.count('\r'), shipped.count("\r\n"));
    // Decoding as UTF-8 must set the error flag. The decoded text is not used; only hasError
    // matters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(shipped);
    Q_UNUSED(asUtf8);
    QVERIFY(utf8.hasError());

    // The shipped bytes are then shown through the window: known phrases appear and no CR is left.
    QVERIFY(write(QStringLiteral("Помощь.txt"), shipped));
    auto *form = open<HelpWindow>(QStringLiteral("help_m"), QLatin1String(HelpWindow::RosterKey));
    QVERIFY(form);
    const QString shown = control<QPlainTextEdit>(form, HelpWindow::Controls::HelpText)->toPlainText();
    QVERIFY(shown.contains(QLatin1String("Korvane")));
    QVERIFY(shown.contains(QStringLiteral("Подключиться")));
    QVERIFY(shown.contains(QStringLiteral("!погода название_города")));
    QVERIFY(!shown.contains(QLatin1Char('\r')));
}

void tst_HelpNewsWindows::demoFolderGetsTheHelp()
{
    QByteArray output;
    // prepareDemoHome sets up the demo folder in the fixture's home; output holds its messages,
    // which are shown if it fails.
    QVERIFY2(prepareDemoHome(QStringLiteral(KORVANE_SOURCE_DIR), m_home->path(), output), output.constData());
    // The demo folder's help matches the shipped file byte for byte.
    QCOMPARE(bytes(QStringLiteral("Помощь.txt")), FileProbe::bytes(ShippedHelp));
}

void tst_HelpNewsWindows::newsShown_data()
{
    // Each row gives the bytes of all_news.txt and the text expected in the window: LF ends, CR LF
    // ends, both mixed, no line end, and no file (shown as empty).
    QTest::addColumn<QByteArray>("news");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two lines ended by LF")
        << QByteArray("\xed\xee\xe2\xee\xe5\nsecond\n") << "новое\nsecond\n";
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << "one\ntwo\n";
    QTest::newRow("mixed") << QByteArray("one\r\ntwo\nthree") << "one\ntwo\nthree";
    QTest::newRow("one line") << QByteArray("all on one line") << "all on one line";
    QTest::newRow("missing") << Missing << "";
}

void tst_HelpNewsWindows::newsShown()
{
    QFETCH(QByteArray, news);
    QFETCH(QString, shown);
    // all_news.txt is written for every row except the one without a file.
    if (news != Missing)
        QVERIFY(write(QStringLiteral("all_news.txt"), news));
    // news.txt, the download, is always written and must be gone once the window is shown.
    QVERIFY(write(QStringLiteral("news.txt"), "downloaded\r\n"));
    auto *form = show<NewsWindow>(QLatin1String(NewsWindow::RosterKey));
    QVERIFY(form);
    QCOMPARE(control<QPlainTextEdit>(form, NewsWindow::Controls::NewsText)->toPlainText(), shown);
    QCOMPARE(bytes(QStringLiteral("news.txt")), Missing);
    // all_news.txt is left as written; for the row without a file, bytes returns Missing, which
    // equals news.
    QCOMPARE(bytes(QStringLiteral("all_news.txt")), news);
}

void tst_HelpNewsWindows::newsWindowListed()
{
    // The news window is listed in the roster with the caption "Новости" and is placed as a child,
    // so once shown it is not a window of its own and both scroll bars are off.
    QVERIFY(m_main->roster().contains(QLatin1String(NewsWindow::RosterKey)));
    QCOMPARE(m_main->roster().caption(QLatin1String(NewsWindow::RosterKey)), QStringLiteral("Новости"));
    QCOMPARE(m_main->roster().placement(QLatin1String(NewsWindow::RosterKey)), WindowHost::Placement::Child);
    auto *form = show<NewsWindow>(QLatin1String(NewsWindow::RosterKey));
    QVERIFY(form);
    QVERIFY(!form->isWindow());
    QCOMPARE(form->windowTitle(), QStringLiteral("Новости"));
    QCOMPARE(control<QPlainTextEdit>(form, NewsWindow::Controls::NewsText)->verticalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOff);
    QCOMPARE(control<QPlainTextEdit>(form, NewsWindow::Controls::NewsText)->horizontalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOff);
}

QTEST_MAIN(tst_HelpNewsWindows)
#include "tst_helpnewswindows.moc"
