#pragma once

#include "EditorCommit.h"
#include "EditorLink.h"
#include "EditorRows.h"
#include "EditorSelection.h"
#include "settings/VarMap.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class CMediaFile;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QStringListModel;
namespace MiscMFC {
class CDlgToolBar;
class CToolTipCtrlTracking;
} // namespace MiscMFC

// The tag editor pane: the basic attributes of the files selected in the file list as ten
// rounded rows (seven attribute boxes, the rename box, the Update and Macro buttons), each
// showing the value the files share or an expression that keeps each file's own. A row is
// edited in place, and the typed text is committed as a dynamic expression evaluated for
// every selected file; Update accepts suggestions and queues the saves. The pane keeps the
// selection (EditorSelection), the rows' texts and flags (EditorRows) and commits through
// EditorCommit; it translates mouse and keys, paints, and refreshes itself on coalescing
// timers. It serves the file list's questions (EditorLink) from its creation. One instance,
// reachable through instance(); UI thread only, except the EditorLink questions.
class CViewEdit final : public QWidget, public EditorLink {
    Q_OBJECT
public:
    // What the pane asks of features built elsewhere; a hook left empty means the feature is
    // not there (its menu items are disabled, its key does nothing).
    struct Hooks {
        // Rip CD (command 32872) for the selection, when Update meets audio-CD tracks.
        std::function<void()> ripSelection;
        // The info pane refreshes its summary of the selection (the collected bits).
        std::function<void(uint8_t bits)> refreshInfoPane;
        // The Expression Editor on a row's text; true on OK with the expression in `text`.
        std::function<bool(int row, QString &text)> expressionEditor;
        // The rename preview of several files; true to go ahead. Without one the pane asks.
        std::function<bool(const QString &expression, const std::vector<EditorCommit::RenameStep> &)>
            renamePreview;
        // The menu of a toolbar drop-down (32861 rename presets, 32965 macros), owned by `parent`.
        std::function<QMenu *(uint32_t buttonId, QWidget *parent)> commandMenu;
        // A command of a row's attribute menu (32897 Enumerate, 32898 Polish, 32899 Customize).
        std::function<void(uint32_t id, int attribute)> fieldCommand;
    };

    // Timers' periods: a burst of changes refreshes the rows and the info pane once.
    static constexpr int kRowsRefreshMs = 250;
    static constexpr int kInfoRefreshMs = 300;
    static constexpr int kMenuReopenMs = 500;
    // Edit tool bar and drop-down list.
    static constexpr unsigned kEditId = 5005;
    static constexpr unsigned kDropListId = 5006;
    static constexpr int kDropListHeight = 80;
    // Status-bar texts: over the rows, while a row is edited, while the rename row is edited.
    static constexpr int kStatusFieldHelp = 130;
    static constexpr int kStatusEditHelp = 136;
    static constexpr int kStatusRenameHelp = 178;

    explicit CViewEdit(const Settings::RootPtr &settings = Settings::GetSettings(),
                       QWidget *parent = nullptr);
    ~CViewEdit() override;

    static CViewEdit *instance();
    Hooks &hooks() { return m_hooks; }

    // --- the selection
    void AddToSelection(CMediaFile *file);
    bool RemoveFromSelection(CMediaFile *file);
    const EditorSelection &selection() const { return m_Selection; }
    bool IsRowDisabled(int attribute) const { return m_rows.IsRowDisabled(attribute); }
    void ScheduleRefresh();
    void RefreshInfoPane(bool now, uint8_t bits);
    void UpdateFiles();
    void TogglePin();
    void RenameSelection(const QString &expression);
    void RevertField(int attribute);

    // --- the rows
    EditorRows &rows() { return m_rows; }
    void RecomputeRows(bool now);
    QString GetRowText(int attribute, bool *differs = nullptr);
    // The row under the pointer, shared with the info pane; null clears it.
    static void SetHotRow(PaneButton *row, QWidget *window);
    static const PaneButton *hotRow();

    // --- editing
    void BeginFieldEdit(int row);
    void EndFieldEdit(bool apply);
    // Sets what `text` yields for every selected file; true when the text named no attribute.
    bool SetFieldValue(int attribute, const QString &text);
    void EditInExpressionEditor();
    void ShowDropList(int row, bool show);
    bool ShowSuggestionMenu(int row, const QPoint &screenPoint, int width, QString &text,
                            CMediaFile *file = nullptr);
    int editedRow() const { return m_editedRow; }
    int lastEditedRow() const { return m_lastEditedRow; }
    // The in-place edit's text, and the control itself (null while no row is edited).
    QString editText() const;
    QWidget *activeEdit() const { return m_editedRow >= 0 ? m_activeEdit : nullptr; }
    QListView *dropList() const { return m_dropList; }
    bool isDropListShown() const { return m_dropListShown; }
    QStringList &recentExpressions() { return *m_recentExpressions; }

    // EditorLink
    void addToSelection(CMediaFile *file) override { AddToSelection(file); }
    bool removeFromSelection(CMediaFile *file) override { return RemoveFromSelection(file); }
    int selectionCount() const override { return m_Selection.count(); }
    int selectionOrderOf(const CMediaFile *file) const override { return m_Selection.orderOf(file); }
    void refreshEditor(CMediaFile *file) override;
    bool isEditorRowDisabled(int row) const override { return IsRowDisabled(row); }

signals:
    // A status-bar prompt; an empty text ends it.
    void statusPrompt(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createEditControls();
    void createToolBar();
    void showPrompt(const QString &text);
    QRect rowArea(int row) const;

    // Mouse.
    void pressOnRow(int row, PaneButton::HitPart part, const QPoint &pos);
    void pressOnArrow(int row);
    void pressOnButton(int row);
    void dragSelectTo(const QPoint &pos);
    void showCommandMenu(uint32_t buttonId, int row);
    void showTrackMenu();

    // Editing (ViewEditEditing.cpp).
    bool handleEditKey(QKeyEvent *key);
    static bool isEditKey(const QKeyEvent *key);
    void tabToNextRow();
    void moveInDropList(int step);
    void moveListSelection(int key);
    void onCommand(unsigned id);
    void onFieldTextChanged(const QString &text);
    void onDropListClick(const QModelIndex &index);
    void insertAttribute();
    void showAppliedText(int attribute, const QString &text);
    void setEditText(const QString &text);
    bool editSelectionEmptyAtStart() const;
    int selectedCount() const { return m_Selection.count(); }

    Hooks m_hooks;
    EditorSelection m_Selection;
    EditorRows m_rows;
    Settings::Setting<QStringList> m_recentExpressions{9002};

    QLineEdit *m_singleEdit = nullptr;
    QPlainTextEdit *m_multiEdit = nullptr;
    QWidget *m_activeEdit = nullptr;
    QListView *m_dropList = nullptr;
    QStringListModel *m_dropModel = nullptr;
    MiscMFC::CDlgToolBar *m_toolBar = nullptr;
    MiscMFC::CToolTipCtrlTracking *m_tip = nullptr;
    int m_editedRow = -1;
    int m_lastEditedRow = -1;
    bool m_dropListShown = false;
    QString m_startText;

    // A press on a field box waits: a release opens the edit with all text selected, a drag
    // opens it and selects from the press point.
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragSelecting = false;
    int m_dragAnchor = 0;

    QTimer m_rowsTimer; // rows recomputed 250 ms after the last change
    QTimer m_infoTimer; // info pane refreshed 300 ms after the last change
    uint8_t m_infoBits = 0;
    QElapsedTimer m_sinceMenuClosed;
    QHash<uint32_t, QMenu *> m_commandMenus; // made once each, children of the pane
    QString m_prompt;

    QFont m_labelFont;
    QFont m_valueFont;
};
