/*
 * Carries text between the feature windows' multi-line boxes and its stored form, using
 * CommandEditor's two conversions, one for each direction.
 */
#include "settingswindows/featureboxes.h"

#include "commands/commandeditor.h"

#include <QPlainTextEdit>

namespace FeatureBoxes {

QString boxText(const QPlainTextEdit *box)
{
    return CommandEditor::fromEditorText(box->toPlainText());
}

void setBoxText(QPlainTextEdit *box, const QString &text)
{
    box->setPlainText(CommandEditor::toEditorText(text));
}

} // namespace FeatureBoxes
