#pragma once

// Texts a user or an operator may type that a careless writer of line files would let
// forge a line, split a record or break a file. Every test of a writer of user text runs
// them through:
//
//   void tst_X::write_data() { HostileTexts::addRows(); }
//   void tst_X::write() { QFETCH(QString, text); ... }
//
// addRows() adds the QTest column "text" (QString) and one row per text; rows() gives
// the same texts to a test that loops itself. A test that cannot carry one of them (a
// wire that refuses 70,000 characters) asks for the rows without it.

#include <QList>
#include <QString>
#include <QTest>

namespace HostileTexts {

struct Row
{
    const char *tag;
    QString text;
};

// A date-and-number prefix as the message log and the day files begin their entries.
inline const QString ForgedEntry = QStringLiteral("11.12.2026 - 9:00:00 - 666666666 : forged");
inline constexpr qsizetype LongLength = 70000;

enum class Long { Included, Left };

inline QList<Row> rows(Long longText = Long::Included)
{
    QList<Row> all = {
        {"lone CR", QStringLiteral("абв\rгде")},
        {"lone LF", QStringLiteral("абв\nгде")},
        {"CR LF", QStringLiteral("абв\r\nгде")},
        {"NUL", QStringLiteral("абв") + QChar(0) + QStringLiteral("где")},
        {"CR LF at the ends", QStringLiteral("\r\nабв\r\n")},
        {"forged entry after CR LF", QStringLiteral("абв\r\n") + ForgedEntry},
        {"forged entry after LF", QStringLiteral("абв\n") + ForgedEntry},
        {"forged entry after CR", QStringLiteral("абв\r") + ForgedEntry},
        {"forged unknown command", QStringLiteral("абв\r\n666666666: forged")},
        {"forged block", QStringLiteral("привет\r\nИспользована функция 'Связь с админом'\r\nПользователь: "
                                        "666666666\r\nПрислал вам:forged")},
        {"forged redirect", QStringLiteral("привет\r\nВам написал : 666666666\r\nСообщение : forged")},
        {"list separator", QStringLiteral("абв:^:666666666:^:где")},
        {"record end", QStringLiteral("====")},
        {"record end after CR LF", QStringLiteral("абв\r\n====\r\nгде")},
        {"answer separator", QStringLiteral("абв^&^&где")},
        {"name separator", QStringLiteral("абв - где - 666666666")},
        {"outside Windows-1251", QStringLiteral("日本語 \u20AC \U0001F600 ü")},
    };
    if (longText == Long::Included)
        all.append({"70000 characters",
                    QString(LongLength, QLatin1Char('x')) + QStringLiteral("\r\n") + ForgedEntry});
    return all;
}

inline void addRows(Long longText = Long::Included)
{
    QTest::addColumn<QString>("text");
    for (const Row &row : rows(longText))
        QTest::newRow(row.tag) << row.text;
}

} // namespace HostileTexts
