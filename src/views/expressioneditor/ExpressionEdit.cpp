/*
 * A QTextEdit kept to one line of plain text for an expression. Every way text comes in (setText,
 * replaceRange, paste and drop) strips line breaks and tabs, and Enter is passed on to the dialog.
 * Colours and the element tint are applied inside frozen, which suppresses edited, signals, undo
 * and repainting and keeps the horizontal scroll position, so formatting never counts as an edit.
 * Key and mouse releases emit caretMoved, and typing '<' asks for the attribute menu just below
 * the caret. Plain Delete and Backspace, and double-clicks, act on whole elements through
 * ExpressionElements.
 */
#include "ExpressionEdit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr double kEditPointSize = 11.0;
// The gap in pixels between the bottom of the caret rectangle and the top of the attribute menu.
constexpr int kMenuBelowCaret = 12;

} // namespace

ExpressionEdit::ExpressionEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("ExpressionEdit"));
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(kEditPointSize);
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Edits are forwarded only outside frozen, so recolouring never triggers another refresh.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_freeze)
            emit edited();
    });
}

QSize ExpressionEdit::sizeHint() const
{
    // Room for the largest group brace.
    QFont big = font();
    big.setPointSizeF(ExpressionHighlight::groupBraceSize(1));
    // The font height at the group brace size for level 1, plus the frame on both sides and an
    // 8-pixel margin. The preferred width stays at 400.
    const int height = QFontMetrics(big).height() + 2 * frameWidth() + 8;
    return {400, height};
}

QSize ExpressionEdit::minimumSizeHint() const
{
    return {100, sizeHint().height()};
}

QString ExpressionEdit::oneLine(QString text)
{
    // Characters are removed, not replaced with spaces, so "a\nb" becomes "ab".
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\t'));
    text.remove(QChar::ParagraphSeparator);
    text.remove(QChar::LineSeparator);
    return text;
}

template <typename Change> void ExpressionEdit::frozen(Change change)
{
    // The scroll position is saved because reformatting the document can move the viewport. It is
    // put back before repainting is enabled again.
    const int scroll = horizontalScrollBar()->value();
    const bool undo = document()->isUndoRedoEnabled();
    m_freeze = true;
    setUpdatesEnabled(false);
    const bool blocked = blockSignals(true);
    // With undo off, colour and tint changes stay out of the undo stack, so Ctrl+Z undoes only
    // real edits. The previous setting is then restored.
    document()->setUndoRedoEnabled(false);
    change();
    document()->setUndoRedoEnabled(undo);
    blockSignals(blocked);
    horizontalScrollBar()->setValue(scroll);
    setUpdatesEnabled(true);
    m_freeze = false;
}

void ExpressionEdit::setText(const QString &text)
{
    setPlainText(oneLine(text));
    moveCursor(QTextCursor::End);
}

ExpressionElements::Edit ExpressionEdit::edit() const
{
    const QTextCursor cursor = textCursor();
    // selectionStart and selectionEnd are ordered whichever end holds the anchor.
    return {text(), cursor.selectionStart(), cursor.selectionEnd()};
}

void ExpressionEdit::setSelection(int start, int end)
{
    QTextCursor cursor = textCursor();
    const int length = int(text().size());
    cursor.setPosition(qBound(0, start, length));
    cursor.setPosition(qBound(0, end, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void ExpressionEdit::applyEdit(const ExpressionElements::Edit &edit)
{
    // Replaces the whole text and places the caret at selEnd, then restores the full selection
    // from the edit.
    replaceRange(0, int(text().size()), edit.text, edit.selEnd);
    setSelection(edit.selStart, edit.selEnd);
}

void ExpressionEdit::replaceRange(int start, int end, const QString &replacement, int caret)
{
    QTextCursor cursor = textCursor();
    const int length = int(text().size());
    // Both ends are clamped to the current length. Inserting over the selected range replaces it,
    // and the caret is then placed as a position in the new text.
    cursor.setPosition(qBound(0, start, length));
    cursor.setPosition(qBound(0, end, length), QTextCursor::KeepAnchor);
    cursor.insertText(oneLine(replacement));
    setTextCursor(cursor);
    setSelection(caret, caret);
}

void ExpressionEdit::applyColours(const QList<ExpressionHighlight::Span> &spans,
                                  const ExpressionElements::Element &tint)
{
    // The cursor is saved because formatting through other cursors may disturb it, and it is
    // restored after the frozen change.
    const QTextCursor saved = textCursor();
    frozen([&] {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        for (const ExpressionHighlight::Span &span : spans) {
            QTextCharFormat format;
            format.setForeground(QColor::fromRgb(span.color));
            format.setFontPointSize(span.pointSize);
            // The shift is in points; the format takes it as a share of the text's height.
            format.setBaselineOffset(span.pointSize > 0 ? span.rise * 100.0 / span.pointSize : 0.0);
            cursor.setPosition(span.start);
            cursor.setPosition(span.end, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        cursor.endEditBlock();
    });
    setTextCursor(saved);
    tintElement(tint);
}

void ExpressionEdit::tintElement(const ExpressionElements::Element &tint)
{
    const QTextCursor saved = textCursor();
    frozen([&] {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        QTextCharFormat white;
        white.setBackground(Qt::white);
        // Painting the whole document white first clears the previous element's tint before the
        // new one is applied.
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(white);
        if (tint.kind != ExpressionElements::Kind::None && tint.end > tint.start) {
            QTextCharFormat tinted;
            tinted.setBackground(QColor::fromRgb(tint.kind == ExpressionElements::Kind::Attribute
                                                     ? ExpressionHighlight::kAttributeTint
                                                     : ExpressionHighlight::kGroupTint));
            cursor.setPosition(tint.start);
            // The end is clamped in case the element was found on a longer text than the one shown
            // now.
            cursor.setPosition(qMin(tint.end, int(text().size())), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(tinted);
        }
        cursor.endEditBlock();
    });
    setTextCursor(saved);
}

void ExpressionEdit::keyPressEvent(QKeyEvent *event)
{
    using namespace ExpressionElements;
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Enter is ignored so it reaches the dialog. Tab and Backtab are accepted but not passed
        // to the base class, so they insert nothing and do not move focus.
        event->ignore(); // one line: Enter goes to the dialog's default button
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With a selection, a plain Left or Right collapses it to that end instead of moving from
        // the caret.
        if (plain && textCursor().hasSelection()) {
            const Edit current = edit();
            const int at = event->key() == Qt::Key_Left ? current.selStart : current.selEnd;
            setSelection(at, at);
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
        Edit removed;
        // removeElement decides whether the key removes a whole element at the caret. If it does
        // not, the base class performs the normal one-character deletion.
        if (plain &&
            removeElement(edit(), event->key() == Qt::Key_Delete ? RemovalKey::Delete : RemovalKey::Backspace,
                          removed)) {
            applyEdit(removed);
            return;
        }
        break;
    }
    default:
        break;
    }
    QTextEdit::keyPressEvent(event);
    // Checked after the base class has inserted the character, so the caret rectangle is already
    // past the '<'.
    if (event->text() == QLatin1String("<")) {
        const QRect caret = cursorRect();
        emit attributeMenuRequested(viewport()->mapToGlobal(caret.bottomLeft() + QPoint(0, kMenuBelowCaret)));
    }
}

void ExpressionEdit::keyReleaseEvent(QKeyEvent *event)
{
    QTextEdit::keyReleaseEvent(event);
    emit caretMoved();
}

void ExpressionEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    emit caretMoved();
}

void ExpressionEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int position = cursorForPosition(event->position().toPoint()).position();
    // The base class is not called, so the word selection of a normal double-click is replaced by
    // selecting the element under the pointer, or by just placing the caret when no element is
    // there.
    const ExpressionElements::Element element = ExpressionElements::findElementAt(text(), position, position);
    if (element.kind == ExpressionElements::Kind::None)
        setSelection(position, position);
    else
        setSelection(element.start, element.end);
    emit caretMoved();
}

bool ExpressionEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void ExpressionEdit::insertFromMimeData(const QMimeData *source)
{
    // Dropped or pasted text goes in as plain text with line breaks and tabs stripped.
    if (source->hasText())
        textCursor().insertText(oneLine(source->text()));
}
