#pragma once

#include "ExpressionElements.h"
#include "ExpressionHighlight.h"

#include <QTextEdit>

// The Expression Editor's one-line box: text without line breaks or tabs, coloured by the
// spans the highlighter works out, with keys that take whole attribute elements (Delete at "<",
// Backspace after ">"), Left and Right that collapse a selection, and a double click that selects
// the element under the pointer. Typing "<" asks for the attribute menu. UI thread only.
class ExpressionEdit final : public QTextEdit {
    Q_OBJECT
public:
    explicit ExpressionEdit(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    ExpressionElements::Edit edit() const;
    // Replaces the whole text as one undo step and sets the selection.
    void applyEdit(const ExpressionElements::Edit &edit);
    // Replaces one range, leaving the caret at `caret`.
    void replaceRange(int start, int end, const QString &text, int caret);
    void setSelection(int start, int end);

    // Colours the text; `tint` gets the background of the element under the caret. Neither
    // counts as an edit, and the selection and scroll position stay.
    void applyColours(const QList<ExpressionHighlight::Span> &spans, const ExpressionElements::Element &tint);
    void tintElement(const ExpressionElements::Element &tint);

    // The text with what the box never holds taken out.
    static QString oneLine(QString text);

signals:
    void edited();
    void caretMoved();
    // A "<" was typed; the dialog offers the attribute menu below the caret.
    void attributeMenuRequested(const QPoint &globalPosition);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // Runs `change` with change signals, painting and undo recording held back.
    template <typename Change> void frozen(Change change);

    bool m_freeze = false;
};
