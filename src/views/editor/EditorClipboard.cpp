/*
 * Reads and writes the application clipboard's plain text, returning false instead of acting when
 * the application has no clipboard.
 */
#include "EditorClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

bool GetClipboardText(QString &out)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QString text = clipboard->text();
    // Empty text counts as no text, and out is left unchanged.
    if (text.isEmpty())
        return false;
    out = text;
    return true;
}

bool SetClipboardText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return true;
}
