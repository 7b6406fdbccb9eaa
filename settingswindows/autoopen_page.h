#pragma once

#include "settings/autoopensettings.h"
#include "settingswindows/logicpage.h"

#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// The auto-open page "Автооткрытие окон" of the settings window: the windows the next
// start opens by themselves. It shows AutoOpenSettings.
class AutoOpenPage : public LogicPage<AutoOpenSettings>
{
    Q_OBJECT
public:
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        // One box per window the start-up may open, in the file's order.
        static constexpr char SettingsBox[] = "Check1";
        static constexpr char SendMessageBox[] = "Check2";
        static constexpr char BlacklistBox[] = "Check3";
        static constexpr char StatisticsBox[] = "Check4";
        static constexpr char CommandManagerBox[] = "Check5";
        static constexpr char GroupManagerBox[] = "Check6";
        static constexpr char AutoMailingBox[] = "Check7";
        static constexpr char RedirectBox[] = "Check8";
        static constexpr char UserListBox[] = "Check9";
        static constexpr char ApplyButton[] = "Command1";
        static constexpr char Title[] = "Label1";
        static constexpr char Intro[] = "Label2";
        static constexpr char TopLine[] = "Line1";
        static constexpr char BottomLine[] = "Line2";
        static constexpr char Frame[] = "Shape1";
    };
    static inline const QString Title = QStringLiteral("Автооткрытие окон");
    // The boxes' captions, in the file's order.
    static const QStringList Captions;

    explicit AutoOpenPage(QWidget *parent = nullptr);

private:
    // "Применить".
    void storeSettings();

    void showValues(const Values &values) override;
    void takeValues(Values &values) const override;

    QLabel *m_title = nullptr; // "Label1"
    QLabel *m_intro = nullptr; // "Label2"
    // "Check1" to "Check9".
    QCheckBox *m_windowBoxes[AutoOpenSettings::BoxCount] = {};
    QPushButton *m_applyButton = nullptr; // "Command1"
    QFrame *m_frame = nullptr;            // "Shape1"
    QFrame *m_topLine = nullptr;          // "Line1"
    QFrame *m_bottomLine = nullptr;       // "Line2"
};
