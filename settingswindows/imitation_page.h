#pragma once

#include "settings/popupsettings.h"
#include "settingswindows/logicpage.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The human-imitation page "Имитация человека" of the settings window: a delay before
// each answer, on or off, and its length. It shows ImitationSettings; the answer engine
// times the next answer by what "Применить" stored.
class ImitationPage : public LogicPage<ImitationSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char DelayBox[] = "Check1";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char TimeLabel[] = "Label4";
        static constexpr char UnitLabel[] = "Label5";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char OptionsFrame[] = "Shape2";
        static constexpr char TimeBox[] = "Text1";
    };
    static inline const QString Title = QStringLiteral("Имитация человека");

    explicit ImitationPage(QWidget *parent = nullptr);

private:
    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr;            // "Label1"
    QLabel *m_intro = nullptr;            // "Label2"
    QCheckBox *m_delayBox = nullptr;      // "Check1"
    QLabel *m_timeLabel = nullptr;        // "Label4"
    QLineEdit *m_timeBox = nullptr;       // "Text1"
    QLabel *m_unitLabel = nullptr;        // "Label5"
    QPushButton *m_applyButton = nullptr; // "Command1"
    QFrame *m_frame = nullptr;            // "Shape1"
    QFrame *m_optionsFrame = nullptr;     // "Shape2"
    QFrame *m_topLine = nullptr;          // "Line1"
    QFrame *m_bottomLine = nullptr;       // "Line2"
};
