#pragma once

#include "settings/featuresetups.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The signature window "Подпись": signatures of which the bot puts one, picked at
// random, under each answer, after a separator.
class SignatureWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form34";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char EnabledBox[] = "Check1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char SignaturesLabel[] = "Label1";
        static constexpr char SeparatorLabel[] = "Label2";
        static constexpr char LineBreakHintLabel[] = "Label3";
        static constexpr char Line[] = "Line1";
        static constexpr char SignaturesShape[] = "Shape1";
        static constexpr char SeparatorShape[] = "Shape2";
        static constexpr char SignaturesBox[] = "Text1";
        static constexpr char SeparatorEdit[] = "Text2";
    };
    explicit SignatureWindow(QWidget *parent = nullptr);

private:
    void load();
    // "Сохранить и применить": signatures on write the file, off delete it.
    void apply();

    QCheckBox *m_enabledBox = nullptr;         // Check1
    QFrame *m_signaturesShape = nullptr;       // Shape1
    QFrame *m_separatorShape = nullptr;        // Shape2
    QFrame *m_line = nullptr;                  // Line1
    QLabel *m_signaturesLabel = nullptr;       // Label1
    QPlainTextEdit *m_signaturesBox = nullptr; // Text1
    QLabel *m_separatorLabel = nullptr;        // Label2
    QLineEdit *m_separatorEdit = nullptr;      // Text2
    QLabel *m_lineBreakHintLabel = nullptr;    // Label3: "vbcrlf - ..."
    QPushButton *m_applyButton = nullptr;      // Command1

    SignatureSetup m_setup;
};
