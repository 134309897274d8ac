#include "ExpressionEditing.h"

#include "DlgDynStringEditor.h"
#include "views/editor/ViewEdit.h"

#include <QPointer>

bool EditExpression(QWidget *parent, QString &text, int attribute, bool parseMode,
                    const std::vector<CMediaFile *> &files)
{
    CDlgDynStringEditor dialog(attribute, text, parseMode, files, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.GetExpression();
    return true;
}

namespace ExpressionEditing {

void installInEditor(CViewEdit &editor)
{
    const QPointer<CViewEdit> pane(&editor);
    editor.hooks().expressionEditor = [pane](int attribute, QString &text, int mode) {
        if (!pane)
            return false;
        return EditExpression(pane, text, attribute, mode == 1, pane->selection().files());
    };
    // Every other way in (Options, the converter, Export, the playlists generator, presets and
    // macro forms) previews the same selection.
    CDlgDynStringEditor::defaultHooks().selectedFiles = [pane] {
        return pane ? pane->selection().files() : std::vector<CMediaFile *>();
    };
}

} // namespace ExpressionEditing
