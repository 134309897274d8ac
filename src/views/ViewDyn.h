#pragma once

#include "InfoPaneLayout.h"
#include "InfoPaneState.h"
#include "MoreListModel.h"

#include <QFont>
#include <QWidget>

#include <functional>

class CViewEdit;
namespace MiscMFC {
class CToolTipCtrlTracking;
}
class QPlainTextEdit;
class QTableView;

// The info pane, right of the tag editor: five tabbed pages about the editor's selection. Info
// sums the selection up (or shows the one file's information), More lists the extended
// attributes for editing in place, Lyrics, Picture and Web follow. The pane paints its own tabs
// and page buttons (InfoPaneState decides, InfoPaneLayout places), keeps Delete inside its
// editors so the main window's Delete never trashes files from here, and refreshes when the
// editor asks. One instance, reachable through instance(); UI thread only.
class CViewDyn final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Whether the file list has items (the empty-selection text depends on it).
        std::function<bool()> listHasItems;
        // A status-bar text that is not sticky.
        std::function<void(const QString &text)> statusText;
        // A message box by id.
        std::function<void(int stringId)> reportError;
        // Whether pictures can be read and written; asked once, on the first visit of Picture.
        std::function<bool()> imagingUsable;
        // F1: the help page on the main window's panes.
        std::function<void()> openHelp;
    };

    static constexpr int kMoreListId = 5010;
    static constexpr int kLyricsEditId = 5011;

    explicit CViewDyn(CViewEdit &editor, QWidget *parent = nullptr);
    ~CViewDyn() override;

    static CViewDyn *instance();
    Hooks &hooks() { return m_hooks; }

    void ShowPage(int page);
    // Recomputes the current page for the editor's selection; `full` also clears the status
    // text first.
    void UpdateSelectionInfo(uint8_t full);
    // Shows one attribute: the Lyrics page for lyrics, else its row of More, opened for editing.
    void ShowField(int attribute);
    void FillMoreList();

    int currentPage() const { return m_state.page(); }
    const QString &statusText() const { return m_statusText; }
    const InfoPaneState &state() const { return m_state; }
    const InfoPaneLayout &layout() const { return m_layout; }
    MoreListModel &moreModel() { return m_moreModel; }
    QTableView *moreList() const { return m_moreList; }
    QPlainTextEdit *lyricsEdit() const { return m_lyricsEdit; }
    // Runs a button's action as a click would (down buttons do nothing).
    void ClickButton(int index);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    void openMoreEdit(int row);
    void showMoreMenu(const QPoint &pos);
    void trackMoreMark(const QPoint &viewportPos);

    CViewEdit &m_editor;
    Hooks m_hooks;
    InfoPaneState m_state;
    InfoPaneLayout m_layout;
    MoreListModel m_moreModel;
    QTableView *m_moreList = nullptr;
    QPlainTextEdit *m_lyricsEdit = nullptr;
    MiscMFC::CToolTipCtrlTracking *m_tip = nullptr;
    QString m_statusText;
    QFont m_labelFont;
    QFont m_valueFont;
    // The kinds the More list was last built for (real kinds, bit 8 for virtual files); 0 never.
    uint32_t m_moreListKinds = 0;
};
