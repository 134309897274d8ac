#pragma once

#include "AssistantChooser.h"
#include "ExpressionElements.h"
#include "expressions/MediaDynamicString.h"
#include "platform/process/HookTable.h"

#include <QDialog>

#include <functional>
#include <vector>

class CMediaFile;
class ElementPage;
class ExpressionEdit;
class ExpressionPreviewModel;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTimer;

// "Expression Editor" (or "Parser"): one expression or parse pattern for one attribute, in a
// coloured one-line box with insert buttons, an assistant that shows the options of the element
// under the caret, a reference page, and a preview over the given files or over test cases made
// up from the attribute table's examples. Edits are gathered for 300 ms, then one refresh applies
// the assistant page, finds the element under the caret, recompiles, recolours and refreshes the
// preview. The expression, the sample file and the assistant's scratch expression belong to the
// dialog. UI thread only.
class CDlgDynStringEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 300;
    enum StateBit : uint32_t {
        TextChanged = 0x2,
        CaretMoved = 0x4,
        ApplyPage = 0x8,
        ForceCompile = 0x80,
    };

    // What the dialog asks of features outside it; tests replace the menus.
    struct Hooks {
        // The attribute menu at a screen point: the chosen row, or 0.
        std::function<int(const QPoint &)> chooseAttribute;
        // A folder for the Location page, or empty. The desktop's folder dialog.
        std::function<QString(QWidget *parent)> chooseFolder = folderDialog;
        // "Presets »": offers the stored expressions (kind 1) or patterns (kind 2) for the
        // attribute below `anchor`; true with the chosen text in `text`. The link is hidden
        // without it.
        std::function<bool(int kind, int attribute, QString &text, QWidget *anchor)> presetsMenu;
        // The files selected in the tag editor: what the preview shows when the way in gave none.
        std::function<std::vector<CMediaFile *>()> selectedFiles;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                optional("chooseAttribute", &Hooks::chooseAttribute),
                required("chooseFolder", &Hooks::chooseFolder),
                required("presetsMenu", &Hooks::presetsMenu),
                required("selectedFiles", &Hooks::selectedFiles));
            // clang-format on
        }

        static QString folderDialog(QWidget *parent);
    };
    // Hooks every new dialog starts with (the application sets the presets menu once).
    static Hooks &defaultHooks();

    // `files` are what the preview renders; none given, the hooks' selected files.
    CDlgDynStringEditor(int attribute, const QString &text, bool parseMode, std::vector<CMediaFile *> files,
                        QWidget *parent = nullptr, const Hooks &hooks = defaultHooks());
    ~CDlgDynStringEditor() override;

    // The text after OK.
    QString GetExpression() const { return m_result; }

    // Opens the editor on a line edit's text and writes the result back on OK.
    static bool EditDlgItem(QLineEdit *edit, int attribute, bool parseMode,
                            std::vector<CMediaFile *> files = {});

    // The insert buttons and Location buttons by what they insert.
    void pressInsertButton(int id);
    void insertLocation(const QString &folder);

    void accept() override;

signals:
    void refreshed();

private:
    void buildEditRow(QLayout *layout);
    QWidget *buildAssistant();
    QWidget *buildPreview();
    void touch(uint32_t bits);
    void refresh();
    void applyAssistantPage();
    void updateAssistant();
    void showNotice(const QString &text);
    void showPage(int page);
    void insertAtCaret(const QString &text);
    void offerAttributeMenu(const QPoint &globalPosition);
    void offerWildcards(QWidget *button);
    int chooseAttribute(const QPoint &globalPosition);
    void recompile(bool force);

    const int m_attribute;
    const bool m_parseMode;
    Hooks m_hooks;
    QString m_result;
    uint32_t m_state = 0;
    bool m_withNotices = true;
    CMediaDynamicString m_expression;
    AssistantChooser m_chooser;
    ExpressionElements::Element m_element;
    QString m_elementText;
    int m_shownPage = -1;

    QTimer *m_timer = nullptr;
    ExpressionEdit *m_edit = nullptr;
    QTabBar *m_elementTabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    ElementPage *m_attributePage = nullptr;
    ElementPage *m_groupPage = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_previewCaption = nullptr;
    QTabBar *m_previewTabs = nullptr;
    QTableView *m_previewList = nullptr;
    ExpressionPreviewModel *m_preview = nullptr;
};
