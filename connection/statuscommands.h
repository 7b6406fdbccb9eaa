#pragma once

#include <QObject>
#include <QString>

class IcqSession;

// What the status and bot-mode commands change in the windows: the items' check marks
// and the status bar.
class StatusView
{
public:
    virtual ~StatusView() = default;
    // The mark on the item of a status code, off on the other status items.
    virtual void checkStatus(int code) = 0;
    // The mark on the item of a bot mode, off on the other mode items.
    virtual void checkMode(const QString &mode) = 0;
    virtual void setStatusText(const QString &text) = 0;
};

// The "Сменить статус" and "Режим бота" commands.
class StatusCommands : public QObject
{
    Q_OBJECT
public:
    static inline const QString ModeFile = QStringLiteral("\\Настройки\\Режим.txt");
    static inline const QString AutoResponderFile = QStringLiteral("\\Настройки\\Автоответчик.txt");
    static inline const QString AutoResponderTitle = QStringLiteral("Автоответчик");
    static inline const QString AutoResponderPrompt = QStringLiteral("Введите сообщение автответчика");

    // view is not owned and outlives the commands.
    StatusCommands(StatusView &view, IcqSession &session, QObject *parent = nullptr);

    // "Статус бота: ..." of a status code; empty for another code.
    static QString statusText(int code);

    // A status item: sent on every bot, then shown.
    void setStatus(int code);
    // The check marks and the status bar for a status, nothing sent. The status bar
    // changes only while the main bot is signed on.
    void showStatus(int code);

    // "Команды" ("1") and "Зеркало" ("3").
    void chooseMode(const QString &mode);
    // "Автоответчик": asks for the text; an empty answer changes nothing.
    void chooseAutoResponder();
    QString botMode() const { return m_botMode; }
    // The mode restored at start: the check marks follow, no file is written.
    void setBotMode(const QString &mode);

signals:
    void botModeChanged(const QString &mode);

private:
    StatusView &m_view;
    IcqSession &m_session;
    QString m_botMode = QStringLiteral("1");
};
