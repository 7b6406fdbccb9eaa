#pragma once

#include "registrar/bindletjob.h"
#include "windowkit/windowkit.h"

#include <QWidget>

namespace Bindlet {

// Bindlet's only window: one label; a click runs the whole job, and a further click
// runs it again. A failed copy is told in a box; success says nothing.
class BindletWindow : public QWidget
{
    Q_OBJECT
public:
    // The key the window roster and the operator's documentation know the window by.
    static constexpr char RosterKey[] = "Form1";
    // The controls' object names, as the operator's documentation has them.
    struct Controls
    {
        static constexpr char InstallLabel[] = "Label1";
    };

    static inline const QString Caption = QStringLiteral("Регистрация dll для Korvane");
    static inline const QString LabelText = QStringLiteral("Нажмите сюда, чтобы установить библиотеки");

    // starter is not owned and must outlive the window.
    BindletWindow(BindletJob job, CommandStarter &starter, QWidget *parent = nullptr);

    // What a click on the label does: the whole job, a failed copy told in a box.
    void runJob();

private:
    ClickLabel *m_installLabel = nullptr;
    BindletJob m_job;
    CommandStarter &m_starter;
};

} // namespace Bindlet
