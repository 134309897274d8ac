#pragma once

#include "presets/FindReplaceForm.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// The Find and Replace dialog. In command mode OK ("Replace All") stores the record into the
// given settings text (setting 30001) and runs it as a temporary Find And Replace preset; in
// preset mode OK ("Save") only writes the record into the preset's text.
class CDlgFindReplace : public QDialog {
    Q_OBJECT
public:
    // Preset mode: edits `presetText`.
    CDlgFindReplace(QString *presetText, QWidget *parent = nullptr);
    // Command mode: loads `settingText`, then a given find text, replacement text or attribute
    // (non-zero) replaces the stored one.
    CDlgFindReplace(QString *settingText, const QString &find, const QString &replace, int attribute,
                    QWidget *parent = nullptr);

    void accept() override;

private:
    void build();
    void showForm();
    void readControls();
    void showAttributes();

    QString *m_text;
    bool m_presetMode;
    FindReplaceForm m_form;

    QStackedWidget *m_texts = nullptr;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_more = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_selectedOnly = nullptr;
    QListWidget *m_attributes = nullptr;
    QPushButton *m_ok = nullptr;
};
