#pragma once

#include <QTableWidget>

#include <functional>

class QLineEdit;

namespace MiscMFC {

// A two-column list of names and values (grid lines, whole-row selection, no header) whose cells
// are edited in place with a line edit: a click on a value cell (or on any cell, when every
// column is editable) opens the edit; Enter or leaving the edit commits, Escape cancels, and the
// list keeps both keys from its dialog. The owner hears when an edit opens and may refuse a
// changed text before it is stored. With clicks adding rows, a click below the last row appends
// a row and edits its name, and an edit closed empty takes its row away again. UI thread only.
class CListProperties : public QTableWidget {
    Q_OBJECT
public:
    // Answers whether a changed text is refused (true keeps the old text).
    using CommitFilter = std::function<bool(int row, int column, const QString &text)>;

    explicit CListProperties(QWidget *parent = nullptr);

    void setEveryColumnEditable(bool on) { m_everyColumnEditable = on; }
    void setClicksAddRows(bool on) { m_clicksAddRows = on; }
    void setCommitFilter(CommitFilter filter) { m_commitFilter = std::move(filter); }

    // For column 0 the value column first gets the rest of the width.
    void SetColumnWidth(int column, int width);
    // With `text`, the text colour; otherwise the background.
    void SetColors(bool text, const QColor &colour);
    void SetValueText(int row, const QString &text);
    // Opens an edit over the cell, closing (and committing) one that is open; nothing for row -1.
    void BeginEdit(int row, int column);
    // Closes the open edit; with `commit`, a changed text is offered to the owner and stored.
    void EndEdit(bool commit);

    int editedRow() const { return m_editedRow; }
    int editedColumn() const { return m_editedColumn; }
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void editOpened(int row, int column, QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRect editRect(int row, int column) const;
    QString cellText(int row, int column) const;

    bool m_everyColumnEditable = false;
    bool m_clicksAddRows = false;
    CommitFilter m_commitFilter;
    QLineEdit *m_edit = nullptr; // owned while an edit is open
    int m_editedRow = -1;
    int m_editedColumn = 0;
};

} // namespace MiscMFC
