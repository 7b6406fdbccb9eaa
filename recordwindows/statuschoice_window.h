#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;

// "Сменить статус": one of six status names, kept in the status file; a name the bot
// can show (online, occupied, invisible) also becomes the bot's status.
class StatusChoiceWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form3";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char StatusBox[] = "Combo1";
        static constexpr char ChangeButton[] = "Command1";
    };

    // Sets the bot's status: 1 online, 2 occupied, 3 invisible.
    using SetStatus = std::function<void(int code)>;

    explicit StatusChoiceWindow(SetStatus setStatus, QWidget *parent = nullptr);

private:
    void changeStatus(); // "Сменить статус"

    QComboBox *m_statusBox = nullptr;
    QPushButton *m_changeButton = nullptr;

    SetStatus m_setStatus;
};
