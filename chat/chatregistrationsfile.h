#pragma once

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
class RegistrationList
{
public:
    static inline const QString FilePath = QStringLiteral("\\Подпрограммы\\Список_регистраций.txt");

    static QList<Registration> registrations();
    static std::optional<Registration> find(const QString &uin);
    static std::optional<Registration> findByNick(const QString &nick);
    // Appends the registration (the list's empty lines are dropped in the rewrite).
    // Nothing rewrites a registration: it keeps the nick given at sign-up.
    [[nodiscard]] static bool add(const Registration &registration);
};
