#include "registrar/bindlet_window.h"

#include "platform/dialogs.h"

#include <QVBoxLayout>

namespace Bindlet {

BindletWindow::BindletWindow(BindletJob job, CommandStarter &starter, QWidget *parent)
    : QWidget(parent)
    , m_job(std::move(job))
    , m_starter(starter)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    // Its own font, not the link's underline.
    m_installLabel = WindowKit::named(new ClickLabel(LabelText, this), "Label1");
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setBold(true);
    m_installLabel->setFont(font);
    m_installLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_installLabel);
    resize(360, 120);
    connect(m_installLabel, &ClickLabel::clicked, this, &BindletWindow::runJob);
}

void BindletWindow::runJob()
{
    const BindletJob::Outcome outcome = m_job.run(m_starter);
    if (!outcome.ok)
        Dialogs::instance().message(BindletJob::ErrorTitle, BindletJob::CopyFailedText + outcome.failedFile,
                                    Dialogs::Icon::Critical, Dialogs::Buttons::Ok);
}

} // namespace Bindlet
