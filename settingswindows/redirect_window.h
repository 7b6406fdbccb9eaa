#pragma once

#include "settings/featuresetups.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The redirect window "Редикет": the number that receives a copy of every message and
// whether the bot still answers such messages itself.
class RedirectWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form18";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char NumberLabel[] = "Label1";
        static constexpr char OffHintLabel[] = "Label2";
        static constexpr char AnswerAndForwardOption[] = "Option1";
        static constexpr char ForwardOnlyOption[] = "Option2";
        static constexpr char NumberShape[] = "Shape1";
        static constexpr char ModeShape[] = "Shape2";
        static constexpr char NumberEdit[] = "Text1";
    };
    explicit RedirectWindow(QWidget *parent = nullptr);

private:
    void load();
    // "Применить": writes the redirect file; the window stays open.
    void apply();

    QFrame *m_numberShape = nullptr;                  // Shape1
    QFrame *m_modeShape = nullptr;                    // Shape2
    QLabel *m_numberLabel = nullptr;                  // Label1
    QLineEdit *m_numberEdit = nullptr;                // Text1
    QLabel *m_offHintLabel = nullptr;                 // Label2
    QRadioButton *m_answerAndForwardOption = nullptr; // Option1: "Обработка + редикет"
    QRadioButton *m_forwardOnlyOption = nullptr;      // Option2: "Просто редикет"
    QPushButton *m_applyButton = nullptr;             // Command1

    RedirectSetup m_setup;
};
