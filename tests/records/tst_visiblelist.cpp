// The visible list file as the operator edits it and as the sign-on reads it.
#include "files/visiblelistfile.h"
#include "records/visiblelist.h"
#include "session/signon.h"
#include "storage/textfile.h"
#include "support/filemode.h"
#include "support/programhome.h"

#include <QTest>

#include <memory>

// Registered so AddResult can be a QTest data column.
Q_DECLARE_METATYPE(VisibleList::AddResult)

class tst_VisibleList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void add_data();
    void add();
    void remove_data();
    void remove();
    void theSignOnReadsWhatWasAdded();

private:
    // The raw bytes on disk, so line endings and blanks are checked exactly.
    QByteArray fileBytes() const { return FileProbe::bytes(m_home->filePath(VisibleListFile::Path)); }
    std::unique_ptr<ProgramHome> m_home;
};

void tst_VisibleList::init()
{
    m_home = std::make_unique<ProgramHome>();
    QVERIFY(m_home->isValid());
}

void tst_VisibleList::cleanup()
{
    m_home.reset();
}

void tst_VisibleList::add_data()
{
    using R = VisibleList::AddResult;
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<R>("result");
    QTest::addColumn<QByteArray>("after");
    // Marks a file that does not exist, before or after.
    const QByteArray gone = "<missing>";
    QTest::newRow("the first") << gone << "123456" << R::Added << QByteArray("123456\r\n");
    QTest::newRow("a second") << QByteArray("123456\r\n") << "4242" << R::Added
                              << QByteArray("123456\r\n4242\r\n");
    QTest::newRow("the same again") << QByteArray("123456\r\n") << "123456" << R::Duplicate
                                    << QByteArray("123456\r\n");
    // Entries are compared as typed, so a leading blank makes another entry.
    QTest::newRow("a blank makes it another")
        << QByteArray("123456\r\n") << " 123456" << R::Added << QByteArray("123456\r\n 123456\r\n");
    // An empty entry returns Empty and makes no file.
    QTest::newRow("empty adds nothing") << gone << "" << R::Empty << gone;
    // A last line without CRLF is ended before the new entry goes after it.
    QTest::newRow("after an unended line")
        << QByteArray("123456") << "4242" << R::Added << QByteArray("123456\r\n4242\r\n");
}

void tst_VisibleList::add()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, entry);
    QFETCH(VisibleList::AddResult, result);
    QFETCH(QByteArray, after);
    if (before != "<missing>")
        QVERIFY(FileProbe::writeBytes(m_home->filePath(VisibleListFile::Path), before));
    QCOMPARE(VisibleList::add(entry), result);
    QCOMPARE(fileBytes(), after);
}

void tst_VisibleList::remove_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("every equal line") << QByteArray("1\r\n2\r\n1\r\n") << "1" << QByteArray("2\r\n");
    // An empty entry removes the blank lines.
    QTest::newRow("nothing selected takes the empty lines")
        << QByteArray("1\r\n\r\n2\r\n\r\n") << "" << QByteArray("1\r\n2\r\n");
    // Removing the last entry deletes the file instead of leaving it empty.
    QTest::newRow("the only entry deletes the file") << QByteArray("1\r\n") << "1" << QByteArray("<missing>");
}

void tst_VisibleList::remove()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, entry);
    QFETCH(QByteArray, after);
    QVERIFY(FileProbe::writeBytes(m_home->filePath(VisibleListFile::Path), before));
    // remove returns true in every row.
    QVERIFY(VisibleList::remove(entry));
    QCOMPARE(fileBytes(), after);
}

void tst_VisibleList::theSignOnReadsWhatWasAdded()
{
    // All four are added, the non-number too.
    for (const char *entry : {"123456", "4242", "не номер", "777"})
        QCOMPARE(VisibleList::add(QString::fromUtf8(entry)), VisibleList::AddResult::Added);
    // SignOn leaves out не номер and keeps the rest in file order.
    QCOMPARE(SignOn::visibleNumbers(TextFile::readLines(VisibleListFile::Path)),
             QStringList({"123456", "4242", "777"}));
}

QTEST_GUILESS_MAIN(tst_VisibleList)
#include "tst_visiblelist.moc"
