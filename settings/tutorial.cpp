/*
 * Moves the tutorial's step between 0 and FinalStep, tells which windows to show or hide on
 * arriving at a step, and writes the marker file.
 */
#include "settings/tutorial.h"

#include "core/vbvalues.h"
#include "core/windowkeys.h"

int Tutorial::next()
{
    // Clamped at FinalStep: next() at step 8 returns 8 again.
    if (m_step < FinalStep)
        ++m_step;
    return m_step;
}

int Tutorial::back()
{
    if (m_step > 0)
        --m_step;
    return m_step;
}

QList<Tutorial::WindowAction> Tutorial::arrivalActions(int step)
{
    using Kind = WindowAction::Kind;
    auto show = [](const char *name) { return WindowAction{Kind::Show, QString::fromLatin1(name)}; };
    auto hide = [](const char *name) { return WindowAction{Kind::Hide, QString::fromLatin1(name)}; };
    // Only steps 1, 3, 6 and 7 act, each hiding what an earlier step showed. Arriving at 3 by Back
    // from 4 shows the command manager again.
    switch (step) {
    case 1:
        return {show(WindowKeys::Settings)};
    case 3:
        return {hide(WindowKeys::Settings), show(WindowKeys::CommandManager)};
    case 6:
        return {hide(WindowKeys::CommandManager), hide(WindowKeys::CommandWizard),
                hide(WindowKeys::AnswerPages), show(WindowKeys::GroupManager)};
    case 7:
        return {hide(WindowKeys::GroupManager), show(WindowKeys::Login)};
    default:
        return {};
    }
}

TextFile::Result Tutorial::writeMarker()
{
    return TextFile::writeAll(MarkerPath, VbValues::printForm(1) + QStringLiteral("\r\n"));
}
