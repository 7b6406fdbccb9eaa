#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One line of the registration list: "UIN - nick".
struct Registration
{
    QString uin;
    QString nick;
    QString line() const;
    static std::optional<Registration> parse(const QString &line);
};

// "\Подпрограммы\Список_регистраций.txt": the nick of every registered number; it
// outlives restarts. (The chat files' common rules: chat/chatfilecommon.h.)
//
// The list is parsed once per version of its text into an index by number and by nick,
// so a lookup costs the same with a long list as with a short one.
class RegistrationList
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Список_регистраций.txt");

    static QList<Registration> registrations();
    // The first registration of the number.
    static std::optional<Registration> find(const QString &uin);
    // The first registration of the nick (exact letter case).
    static std::optional<Registration> findByNick(const QString &nick);
    // Every registration of the nick, in file order.
    static QList<Registration> allByNick(const QString &nick);
    // Whether a number other than uin registered a nick that the files store as
    // storedNick (ChatFiles::storedForm).
    static bool storedNickHeldByAnother(const QString &storedNick, const QString &uin);
    // Number -> the nick of its first registration.
    static QHash<QString, QString> firstNicks();
    // Appends the registration (the list's empty lines are dropped in the rewrite).
    // Nothing rewrites a registration: it keeps the nick given at sign-up.
    [[nodiscard]] static bool add(const Registration &registration);
};
