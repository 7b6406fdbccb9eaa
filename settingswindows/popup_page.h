#pragma once

#include "settings/popupsettings.h"
#include "settingswindows/logicpage.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The popup page "Всплывающее окно" of the settings window: the new-message popup on or
// off, above all windows or not, and its time on screen. It shows PopupSettings.
class PopupPage : public LogicPage<PopupSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char PopupBox[] = "Check1";
        static constexpr char TopmostBox[] = "Check2";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char TimeLabel[] = "Label3";
        static constexpr char UnitLabel[] = "Label4";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
        static constexpr char OptionsFrame[] = "Shape2";
        static constexpr char TimeBox[] = "Text1";
    };
    static inline const QString Title = QStringLiteral("Всплывающее окно");

    explicit PopupPage(QWidget *parent = nullptr);

private:
    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr;            // "Label1"
    QLabel *m_intro = nullptr;            // "Label2"
    QCheckBox *m_popupBox = nullptr;      // "Check1"
    QCheckBox *m_topmostBox = nullptr;    // "Check2"
    QLabel *m_timeLabel = nullptr;        // "Label3"
    QLineEdit *m_timeBox = nullptr;       // "Text1"
    QLabel *m_unitLabel = nullptr;        // "Label4"
    QPushButton *m_applyButton = nullptr; // "Command1"
    QFrame *m_frame = nullptr;            // "Shape1"
    QFrame *m_optionsFrame = nullptr;     // "Shape2"
    QFrame *m_topLine = nullptr;          // "Line1"
    QFrame *m_bottomLine = nullptr;       // "Line2"
};
