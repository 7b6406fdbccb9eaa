// The chat options file: eleven positional lines read as numbers, rewritten whole.
#include "chat/chatoptionsfile.h"
#include "storage/textfile.h"
#include "support/programhome.h"

#include <QTest>

class tst_ChatOptionsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reading_data();
    void reading();
    void rewrite_data();
    void rewrite();

private:
    std::unique_ptr<ProgramHome> m_dir;
};

namespace {

// The option values as a string of '0'/'1', option 1 first.
QString valuesText(const QList<bool> &values)
{
    QString text;
    for (const bool value : values)
        text.append(value ? QLatin1Char('1') : QLatin1Char('0'));
    return text;
}

// What the file holds before each rewrite: a hand edit with a word in it.
const QByteArray HandEdited("1\r\n\xe3\xf0\xff\xe7\xfc\r\n");

QList<bool> valuesOf(const QString &text)
{
    QList<bool> values;
    for (const QChar c : text)
        values.append(c == QLatin1Char('1'));
    return values;
}

} // namespace

void tst_ChatOptionsFile::init()
{
    m_dir = std::make_unique<ProgramHome>();
    QVERIFY(m_dir->isValid());
}

void tst_ChatOptionsFile::cleanup()
{
    m_dir.reset();
}

void tst_ChatOptionsFile::reading_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("values");
    QTest::newRow("missing") << QByteArray() << "00000000000";
    QTest::newRow("as written")
        << QByteArray(" 1 \r\n 0 \r\n 0 \r\n 1 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n")
        << "10011000001";
    // A line is its option's place: an empty line is an option not set, not skipped.
    QTest::newRow("empty line keeps the places") << QByteArray("1\r\n\r\n1\r\n") << "10100000000";
    QTest::newRow("short file") << QByteArray(" 0 \r\n 1 ") << "01000000000";
    QTest::newRow("numbers other than 1")
        << QByteArray("2\r\n-1 \r\n1.0\r\n1,0\r\n0\r\nда\r\n") << "00110000000";
    QTest::newRow("lone LF line ends") << QByteArray("1\n1\n0\n1\n") << "11010000000";
    QTest::newRow("twelfth line ignored")
        << QByteArray("0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n") << "00000000000";
}

void tst_ChatOptionsFile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, values);
    if (!file.isEmpty())
        QVERIFY(TextFile::writeBytes(ChatOptions::FilePath, file));
    const QList<bool> read = ChatOptions::readAll();
    QCOMPARE(read.size(), ChatOptions::Count);
    QCOMPARE(valuesText(read), values);
    for (int option = 1; option <= ChatOptions::Count; ++option)
        QCOMPARE(ChatOptions::isSet(ChatOptions::Option(option)), values.at(option - 1) == QLatin1Char('1'));
}

void tst_ChatOptionsFile::rewrite_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("bytes"); // the file after the write
    QTest::newRow("nick only")
        << "00010000001" << true
        << QByteArray(" 0 \r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 1 \r\n");
    QTest::newRow("all")
        << "11111111111" << true
        << QByteArray(" 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n 1 \r\n");
    QTest::newRow("short list fills with 0")
        << "1" << true
        << QByteArray(" 1 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n 0 \r\n");
    // None of options 1 to 4 (what goes before a line) set: refused, nothing written.
    QTest::newRow("no prefix refused") << "00001111111" << false << HandEdited;
    QTest::newRow("nothing refused") << "" << false << HandEdited;
}

void tst_ChatOptionsFile::rewrite()
{
    QFETCH(QString, values);
    QFETCH(bool, written);
    QFETCH(QByteArray, bytes);
    QVERIFY(TextFile::writeBytes(ChatOptions::FilePath, HandEdited));
    QCOMPARE(ChatOptions::write(valuesOf(values)), written);
    QCOMPARE(TextFile::readBytes(ChatOptions::FilePath), bytes);
    if (written)
        QCOMPARE(valuesText(ChatOptions::readAll()),
                 values.leftJustified(ChatOptions::Count, QLatin1Char('0')));
}

QTEST_GUILESS_MAIN(tst_ChatOptionsFile)
#include "tst_chatoptionsfile.moc"
