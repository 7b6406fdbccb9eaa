#pragma once

#include "settings/botnumbers.h"
#include "settingswindows/settingspage.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// The bot numbers page "Распределение" of the settings window: the secondary bot
// numbers and their passwords. It shows BotNumbers and forwards the buttons; the list
// is read by load(), when the settings window loads, and written only by "Применить".
class BotNumbersPage : public SettingsPage
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char AddButton[] = "Command2";
        static constexpr char RemoveButton[] = "Command3";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char NumbersList[] = "List1";
        static constexpr char Frame[] = "Shape1";
    };
    static inline const QString ErrorTitle = QStringLiteral("Ошибка");
    static inline const QString EmptyListText = QStringLiteral("В списке должен быть хотя бы 1 номер.");
    static inline const QString SavedTitle = QStringLiteral("Распределение");
    static inline const QString SavedText =
        QStringLiteral("Настройки сохранены. Чтобы не возникло ошибок, не обходимо из бота выйти и "
                       "запустить программу заново.");
    static inline const QString WriteFailedText =
        QStringLiteral("Не удалось сохранить список номеров (%1). Прежний список остался без изменений.");
    static inline const QString NumberTitle = QStringLiteral("UIN");
    static inline const QString NumberPrompt = QStringLiteral("Введите ICQ номер бота");
    static inline const QString PasswordTitle = QStringLiteral("Пароль");
    static inline const QString PasswordPrompt = QStringLiteral("Введите пароль к боту");

    // An empty list until load().
    explicit BotNumbersPage(QWidget *parent = nullptr);

    BotNumbers &botNumbers() { return m_numbers; }
    // What the last "Добавить" did with the two boxes.
    BotNumbers::AddOutcome lastAdd() const { return m_lastAdd; }

    // Fills the list from the distribution list.
    void load() override;
    // Writes the distribution list: refused for an empty list.
    SaveResult save() override;
    // No rows.
    void defaults() override;
    bool hasChanged() const override;

private:
    // "Добавить": asks for the number, then the password, and adds the row.
    void addBotNumber();
    // "Удалить": removes the selected row.
    void removeSelectedNumber();
    // "Применить": writes the distribution list and says how it went.
    void storeSettings();

    void showRows();
    void followSelection();

    QLabel *m_title = nullptr;             // "Label1"
    QLabel *m_intro = nullptr;             // "Label2"
    QListWidget *m_numbersList = nullptr;  // "List1"
    QPushButton *m_addButton = nullptr;    // "Command2"
    QPushButton *m_removeButton = nullptr; // "Command3"
    QPushButton *m_applyButton = nullptr;  // "Command1"
    QFrame *m_frame = nullptr;             // "Shape1"
    QFrame *m_topLine = nullptr;           // "Line1"
    QFrame *m_bottomLine = nullptr;        // "Line2"

    BotNumbers m_numbers;
    BotNumbers::AddOutcome m_lastAdd = BotNumbers::AddOutcome::NothingEntered;
};
