#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// "\Подпрограммы\Сообщения_в_группе<room>.txt": the lines waiting for delivery.
//   data line:   "UIN:^:prefix: text" (line breaks as "^&^&")
//   notice line: two blanks, then the notice
// (The chat files' common rules: chat/chatfilecommon.h.)
class RoomQueue
{
public:
    static inline const QString Prefix = QStringLiteral("\\Подпрограммы\\Сообщения_в_группе");
    static inline const QString Separator = QStringLiteral(":^:");
    static inline const QString BreakCode = QStringLiteral("^&^&");
    static inline const QString NoticeLead = QStringLiteral("  ");

    static QString filePath(const QString &room);
    // CR LF, a lone CR and a lone LF each become BreakCode; a run of breaks at the very
    // start becomes one. What a member typed then stays on one line of a file.
    static QString encodeBreaks(const QString &text);
    [[nodiscard]] static bool appendDataLine(const QString &room, const QString &senderUin,
                                             const QString &body);
    [[nodiscard]] static bool appendNotice(const QString &room, const QString &notice);
    // The notice line of lead followed by text, built in one go (text may be megabytes).
    static QString noticeLine(QStringView lead, QStringView text);
    // Appends a queue line as it is.
    [[nodiscard]] static bool appendLine(const QString &room, const QString &line);
    // The queued lines (empty ones dropped); the file is deleted, so a line queued later
    // goes into a new queue. Lines this process queued into a file nobody else touched
    // since are handed back as they were queued, without reading the file back. A file
    // that cannot be read or deleted gives nothing and stays as it is.
    static QStringList take(const QString &room);
    // The rooms that have a queue file: the common room first, the others by name.
    static QStringList rooms();
    static QStringList lines(const QString &room);
    static void removeAll();

    // A queue line read back.
    struct Line
    {
        bool notice = false;
        QString senderUin; // empty for a notice
        QString text;      // what the member sees, line breaks decoded
    };
    static std::optional<Line> parse(const QString &line);
    // The same with the text a view into the line, its line breaks still encoded.
    struct LineView
    {
        bool notice = false;
        QString senderUin;
        QStringView text;
    };
    static std::optional<LineView> parseView(QStringView line);
    // Appends the text with its encoded line breaks decoded.
    static void appendDecoded(QString &to, QStringView text);
};
