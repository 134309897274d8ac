#pragma once

#include <QString>

#include <vector>

class CMediaFile;
class QWidget;

// The one call other dialogs make to let the user edit an expression (or, with `parseMode`, a
// parse pattern) for an attribute row (0 for none) in the Expression Editor. `files` are what
// the preview renders; none given, the tag editor's selection. True on OK, with the new text in `text`; Cancel leaves it alone.
bool EditExpression(QWidget *parent, QString &text, int attribute = 0, bool parseMode = false,
                    const std::vector<CMediaFile *> &files = {});

class CViewEdit;

namespace ExpressionEditing {
// Puts the Expression Editor behind the tag editor's Edit in Expression Editor and Parse, and
// makes the editor's selection the preview's files wherever the Expression Editor opens.
void installInEditor(CViewEdit &editor);
} // namespace ExpressionEditing
