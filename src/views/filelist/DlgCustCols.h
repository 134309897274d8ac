#pragma once

#include "ColumnListEditor.h"

#include <QDialog>

#include <functional>

class CViewFiles;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Customize Columns": which attributes the file list shows as columns, in which order and how
// wide. Every way of closing it (Close, Enter, Esc, the window's close box) applies the edits and
// rebuilds the list's columns; Reset All brings back the default columns at once. The list logic
// is ColumnListEditor's. UI thread only.
class CDlgCustCols final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCustCols(CViewFiles &list, QWidget *parent = nullptr);

    // The attribute menu of Insert » at a screen point: the chosen row, or 0. Tests replace it.
    std::function<int(const QPoint &)> chooseAttribute;

    void insertColumn();
    void resetAll();

    void accept() override;
    void reject() override;

private:
    void fill();
    void showSelection();

    CViewFiles &m_files;
    ColumnListEditor m_editor;
    bool m_done = false;
    QListWidget *m_list = nullptr;
    QLineEdit *m_width = nullptr;
    QPushButton *m_insert = nullptr;
    QPushButton *m_remove = nullptr;
};
