#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// "Настройки видимого списка": the numbers the bot shows itself to, as the sign-on
// sends them.
class VisibleListWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form25";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ListLabel[] = "Label1";
        static constexpr char NumbersList[] = "List1";
        static constexpr char AddButton[] = "Command1";
        static constexpr char RemoveButton[] = "Command2";
    };

    static inline const QString InputTitle = QStringLiteral("Введите номер");
    static inline const QString InputPrompt = QStringLiteral("Введите номер");
    static inline const QString DuplicateTitle = QStringLiteral("Ошибка");
    static inline const QString Duplicate = QStringLiteral("Такой номер уже существует");

    explicit VisibleListWindow(QWidget *parent = nullptr);

private:
    void addNumber();            // "Добавить"
    void removeSelectedNumber(); // "Удалить"

    QLabel *m_listLabel = nullptr;
    QListWidget *m_numbersList = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_removeButton = nullptr;

    void refill();
};
