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
