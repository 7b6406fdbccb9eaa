/*
 * Reads the program's contact entries through Addresses and filters them. A value is trimmed and
 * dropped when blank; for the two number keys it is also dropped unless it is 1 to 15 digits.
 * shown puts NotConfigured in place of a dropped value. The support topics are a fixed list built
 * once, and the draft functions turn a topic or the author number into a MessageDraft.
 */
#include "settings/supportcontacts.h"

#include "core/linetexts.h"
#include "core/windowkeys.h"
#include "storage/generalsettings.h"

#include <QRegularExpression>

namespace SupportContacts {

std::optional<QString> value(const QString &key)
{
    const std::optional<QString> entry = Addresses::value(key);
    if (!entry)
        return std::nullopt;
    const QString text = entry->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (key == SupportUin || key == AuthorUin) {
        // Static, so the pattern is built once. The anchors make the whole trimmed value count:
        // "12 34" or "+123" gives nullopt, while "  123 " passes as "123".
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,15}$"));
        if (!number.match(text).hasMatch())
            return std::nullopt;
    }
    return text;
}

QString shown(const QString &key)
{
    return value(key).value_or(NotConfigured);
}

} // namespace SupportContacts

namespace SupportTopics {

const QList<SupportTopic> &all()
{
    static const QList<SupportTopic> topics = {
        {WindowKeys::SupportTopicLinks::Bug, QStringLiteral("Найдена ошибка"),
         QStringLiteral("Найдена ошибка"),
         QStringLiteral("Номер версии программы: 1.8 Release") + CrLf +
             QStringLiteral("Название окон(а) где произошла ошибка: ") + CrLf +
             QStringLiteral("Что вы делали (в программе) из-за чего произошла ошибка: ")},
        {WindowKeys::SupportTopicLinks::GrammarMistake, QStringLiteral("Найдена грамматическая ошибка"),
         QStringLiteral("Найдена грамматическая ошибка"),
         QStringLiteral("Название окон(а) где найдена ошибка: ")},
        {WindowKeys::SupportTopicLinks::Question, QStringLiteral("Вопрос по программе"),
         QStringLiteral("Вопросы по программе"), QStringLiteral("Вопрос: ")},
        {WindowKeys::SupportTopicLinks::Suggestion, QStringLiteral("Предложение по программе или сайту"),
         QStringLiteral("Предложение по программе"), QStringLiteral("Предложение(пожелание): ")},
    };
    return topics;
}

MessageDraft draft(const SupportTopic &topic, const QString &supportUin)
{
    return MessageDraft{supportUin, topic.subject, topic.message};
}

MessageDraft contactDraft(const QString &authorUin)
{
    return MessageDraft{authorUin, ContactSubject, std::nullopt};
}

} // namespace SupportTopics
