#pragma once

#include "presets/FormDesignerModel.h"
#include "presets/PresetDescriptions.h"
#include "presets/PresetEditorModel.h"
#include "settings/Preset.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace Presets {

// The modal editor of one node of the preset trees, laid out by the node's kind. It edits a
// working copy; OK checks the required field, then copies the fields into the node (its
// children stay) under the trees' lock and drops the node's payload. In names-only mode (naming
// a tool preset being saved) only the name and comment can change.
class CDlgPresetEditor final : public QDialog {
    Q_OBJECT
public:
    CDlgPresetEditor(const PPtr &node, bool namesOnly, QWidget *parent = nullptr);
    ~CDlgPresetEditor() override;

    // The tool's own dialog bound to the working copy's parameter text, or null for a node
    // that is no tool preset (or whose tool's dialog is not registered).
    std::unique_ptr<QDialog> MakeToolDialog();
    // A left click on the form designer's cell (row, column).
    void OnFormListClick(int row, int column);

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage();
    QWidget *buildExpressionPage();
    QWidget *buildConditionPage();
    QWidget *buildToolPage();
    QWidget *buildBookmarkPage();
    QWidget *buildFormPage();
    QWidget *attributeRow(QWidget *page, const QString &label);
    // Controls from the working copy (load) or back (store).
    void DoDataExchange(bool store);
    void ExchangeFormFields(bool store);
    void showFormRows();
    void showAttribute();
    void onChooseAttribute();
    void onExpressionEditor();
    void onEditTool();
    void onBrowse();

    PPtr m_node;
    PPtr m_working; // a childless copy of the node's fields
    const bool m_namesOnly;
    const EditorTemplate m_layout;
    FormDesignerModel m_form;

    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPlainTextEdit *m_expression = nullptr; // expression, test strings or settings description
    QLineEdit *m_path = nullptr;
    QLabel *m_attributeLabel = nullptr;
    QLineEdit *m_attributeName = nullptr;
    QPushButton *m_chooseAttribute = nullptr;
    QPushButton *m_editorButton = nullptr;
    QPushButton *m_editTool = nullptr;
    QPushButton *m_browse = nullptr;
    QComboBox *m_operator = nullptr;
    QCheckBox *m_not = nullptr;
    QCheckBox *m_caseSensitive = nullptr;
    QCheckBox *m_else = nullptr;
    QCheckBox *m_sameForAll = nullptr;
    QTableWidget *m_fields = nullptr;
};

// Opens the editor on `node` and returns true when OK changed it. For the organizer (every
// edit) and the tool dialogs' "Presets »" save (names only).
bool EditPresetNode(QWidget *parent, const PPtr &node, bool namesOnly);

} // namespace Presets
