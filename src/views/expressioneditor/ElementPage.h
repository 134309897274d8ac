#pragma once

#include "ElementOptions.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

// The assistant page of an attribute element (its alternatives) or of a group (its cases): the
// element's modifiers as controls. It shows ElementOptions and reports each change the user makes;
// it never touches the expression itself. UI thread only.
class ElementPage final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Attribute, Group };
    // `chooseAttribute` offers the attribute menu at a point and returns the chosen row, or 0.
    ElementPage(Mode mode, std::function<int(const QPoint &)> chooseAttribute, QWidget *parent = nullptr);

    // Shows the options without reporting a change; `caseSpans` are the cases' ranges in the
    // element's text (group page).
    void setOptions(const ElementOptions &options, const QList<QPair<int, int>> &caseSpans = {});
    ElementOptions options() const;

    // The list's menu actions, callable without a menu.
    bool removeAlternative(int row);
    void addAlternative(int attributeRow);
    void insertCase();
    void setGroupKind(int kind);

signals:
    void changed();
    // The user picked a case: its range in the element's text.
    void caseChosen(int start, int end);

private:
    void fillList();
    void showListMenu(const QPoint &position);

    const Mode m_mode;
    std::function<int(const QPoint &)> m_chooseAttribute;
    ElementOptions m_options;
    QList<QPair<int, int>> m_caseSpans;
    QSpinBox *m_trimLeft = nullptr;
    QSpinBox *m_trimRight = nullptr;
    QSpinBox *m_maxLength = nullptr;
    QCheckBox *m_cropLeft = nullptr;
    QLineEdit *m_trimChars = nullptr;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QComboBox *m_numberFormat = nullptr;
    QComboBox *m_case = nullptr;
    QComboBox *m_acronym = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_kind = nullptr;
};
