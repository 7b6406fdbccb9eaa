#pragma once

#include "settings/featuresetups.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The anti-spam window "Анти-спам": the switch of the question put to every new sender,
// the question, the expected answer and the text of a right answer.
class AntiSpamWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form32";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char EnabledBox[] = "Check1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char QuestionLabel[] = "Label1";
        static constexpr char AnswerLabel[] = "Label2";
        static constexpr char SuccessLabel[] = "Label3";
        static constexpr char Line[] = "Line1";
        static constexpr char QuestionShape[] = "Shape1";
        static constexpr char AnswerShape[] = "Shape2";
        static constexpr char SuccessShape[] = "Shape3";
        static constexpr char QuestionBox[] = "Text1";
        static constexpr char AnswerBox[] = "Text2";
        static constexpr char SuccessBox[] = "Text3";
    };
    static inline const QString SeparatorRefusal =
        QStringLiteral("Текст не может содержать \"---\": так в файле разделены вопрос, ответ и сообщение.");

    explicit AntiSpamWindow(QWidget *parent = nullptr);

private:
    void load();
    // "Применить": writes the anti-spam file.
    void apply();

    QCheckBox *m_enabledBox = nullptr;       // Check1
    QFrame *m_questionShape = nullptr;       // Shape1
    QFrame *m_answerShape = nullptr;         // Shape2
    QFrame *m_successShape = nullptr;        // Shape3
    QFrame *m_line = nullptr;                // Line1
    QLabel *m_questionLabel = nullptr;       // Label1
    QPlainTextEdit *m_questionBox = nullptr; // Text1
    QLabel *m_answerLabel = nullptr;         // Label2
    QPlainTextEdit *m_answerBox = nullptr;   // Text2
    QLabel *m_successLabel = nullptr;        // Label3
    QPlainTextEdit *m_successBox = nullptr;  // Text3
    QPushButton *m_applyButton = nullptr;    // Command1

    AntiSpamSetup m_setup;
};
