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
