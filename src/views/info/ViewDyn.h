#pragma once

#include "FileReadJob.h"
#include "InfoPaneLayout.h"
#include "InfoPaneLookups.h"
#include "InfoPaneState.h"
#include "LyricsPage.h"
#include "CommonValueScan.h"
#include "MoreListModel.h"
#include "media/OperationServices.h"
#include "platform/process/HookTable.h"
#include "platform/memory/SmartBuffer.h"
#include "settings/Preset.h"

#include <QFont>
#include <QImage>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_set>

class CMediaFile;
class EditorLink;
class EditorSelectionView;
class InfoBrowser;
class QLabel;
class PictureCache;
class QUrl;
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
// editor asks. One instance; UI thread only, except the web lookups' results, which workers
// hand in through OperationServices::Panes.
class CViewDyn final : public QWidget, public OperationServices::Panes {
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
        // Runs a main-window command (Lyrics from Web, Picture from Web, Tag From Web).
        std::function<void(unsigned id)> executeCommand;
        // The maker's site (empty while none is set) and the home page setting.
        std::function<QString()> makerSite;
        std::function<QString()> homePage;
        // Opens an address in the user's browser, or a file in its viewer, and returns at once;
        // `done` hears on the UI thread whether it opened (the pane fills it with the desktop's,
        // whose start of a program runs on a worker).
        std::function<void(const QUrl &url, std::function<void(bool opened)> done)> openUrl;
        // Starts the desktop's viewer on a file of ours and says whether it started; it may take
        // a second, so the pane calls it on a worker (the pane fills it with xdg-open's start;
        // false sends the file to openUrl instead). Any thread.
        std::function<bool(const QString &path)> startViewer;
        // Makes the Web page's browser, a child of `parent`, on the page's first visit; null
        // with a one-line notice when the built-in browser cannot run (pages then open in the
        // user's browser).
        std::function<InfoBrowser *(QWidget *parent, QString *notice)> createBrowser;
        // The action queue, and the lyrics service's state.
        std::function<void(CMediaFile *, const Presets::PPtr &, bool front)> queuePreset;
        std::function<bool()> lyricsBackingOff;
        std::function<bool()> lyricsFinderReady;
        // The queue's count of busy files changed; any thread.
        std::function<void()> queueStatusChanged;
        // Dialogs. The pane fills the file dialogs, the prompt and the menus with Qt's own; an
        // empty `ask` uses a message box. File dialogs return the chosen path, empty for Cancel.
        std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &caption,
                                                  const QString &text, QMessageBox::StandardButtons)>
            ask;
        std::function<QString(const QString &defaultName, const QString &filter)> openFileName;
        std::function<QString(const QString &caption, const QString &defaultName, const QString &filter)>
            saveFileName;
        // The one-line prompt, with suggestions when there are; nullopt for Cancel.
        std::function<std::optional<QString>(const QString &caption, const QString &prompt,
                                             const QStringList &suggestions)>
            getText;
        // The artwork and search menus: the chosen id, 0 for none.
        std::function<int(const std::vector<InfoPaneLookups::MenuItem> &items, const QPoint &topRight)>
            chooseFromMenu;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("listHasItems", &Hooks::listHasItems),
                required("statusText", &Hooks::statusText),
                required("reportError", &Hooks::reportError),
                required("imagingUsable", &Hooks::imagingUsable),
                required("openHelp", &Hooks::openHelp),
                required("executeCommand", &Hooks::executeCommand),
                required("makerSite", &Hooks::makerSite),
                required("homePage", &Hooks::homePage),
                required("openUrl", &Hooks::openUrl),
                required("startViewer", &Hooks::startViewer),
                required("createBrowser", &Hooks::createBrowser),
                required("queuePreset", &Hooks::queuePreset),
                required("lyricsBackingOff", &Hooks::lyricsBackingOff),
                required("lyricsFinderReady", &Hooks::lyricsFinderReady),
                required("queueStatusChanged", &Hooks::queueStatusChanged),
                optional("ask", &Hooks::ask),
                required("openFileName", &Hooks::openFileName),
                required("saveFileName", &Hooks::saveFileName),
                required("getText", &Hooks::getText),
                required("chooseFromMenu", &Hooks::chooseFromMenu));
            // clang-format on
        }
    };

    static constexpr int kMoreListId = 5010;
    static constexpr int kLyricsEditId = 5011;

    explicit CViewDyn(EditorLink &editor, QWidget *parent = nullptr);
    ~CViewDyn() override;

    Hooks &hooks() { return m_hooks; }

    void ShowPage(int page);
    // Recomputes the current page for the editor's selection; `full` also clears the status
    // text first.
    void UpdateSelectionInfo(uint8_t full);
    // Shows one attribute: the Lyrics page for lyrics, else its row of More, opened for editing.
    void ShowField(int attribute);
    void FillMoreList();

    // Lyrics and Picture pages.
    void FindLyricsForSelection();
    // Empty: each file searches its own words; ">>", "<<": step the shared search; else one
    // query for all.
    void FindPicturesForSelection(const QString &query);
    void ShowArtworkMenu();
    // A picture file (`path`), the bytes of one (`data`), or with neither the user's choice,
    // attached to the selection as JPEG. The picture is decoded and encoded again on a worker,
    // the window answering meanwhile, then given to the files selected now; false when there
    // is nothing to attach to or the user cancelled. isImporting() tells when it is done.
    bool ImportPicture(const QString &path, const QByteArray *data = nullptr);
    bool isImporting() const { return m_importing; }
    // True when every one of the files now holds the picture (none refused or was skipped).
    bool ApplyPictureToSelection(const CSmartBuffer &bytes, bool overwrite);
    bool ApplyPictureToFiles(const CSmartBuffer &bytes, bool overwrite, const std::vector<CMediaFile *> &files);
    // Writes what the user typed to the file the edit shows.
    void ApplyLyrics();
    // A lookup of the file ended; UI thread.
    void OnWebLookupDone(CMediaFile *file, bool isPicture, OperationServices::LookupEnd end);

    // Web page.
    void NavigateTo(const QString &url);
    // 'W' encyclopedia, 'G' image search, for the first selected file's artist and album.
    void SearchWeb(char kind);
    void OpenOnlineInfo(bool artist, bool album);

    // OperationServices::Panes, from any thread.
    void queueStatusChanged() override;
    void webLookupDone(CMediaFile *file, OperationServices::WebLookup kind, OperationServices::LookupEnd end) override;

    // Runs a button's action as a click would (down buttons do nothing); `part` tells a click
    // on a drop-down arrow.
    void ClickButton(int index, PaneButton::HitPart part = PaneButton::HitField);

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
    bool isTaggable() const;
    void refreshLyricsPage(bool full);
    bool readLyricsLater(CMediaFile *file);
    void refreshPicturePage(bool full);
    struct ImportedPicture;
    void finishImport(uint32_t ticket, const ImportedPicture &imported);
    // Decodes a picture read from the files on a worker, then refreshes the page.
    void decodeLater(const CSmartBuffer &bytes);
    // Decodes the page's picture in full and hands it to `write` on a worker, under a busy
    // pointer; `done` then runs on the window's thread with what `write` said.
    void writeFullPicture(std::function<bool(const QImage &)> write, std::function<void(bool)> done);
    void clickLyricsButton(int index);
    void clickPictureButton(int index, PaneButton::HitPart part);
    void clickWebButton(int index, PaneButton::HitPart part);
    void createBrowser();
    void goHome();
    void refreshWebButtons();
    void browserKey(Qt::Key key);
    void openExternally(const QUrl &url, std::function<void(bool opened)> done);
    void removeLyrics();
    void revertLyrics();
    void exportLyrics();
    void exportPicture();
    void previewPicture();
    void removePicture();
    void paintPicturePage(QPainter &painter);
    bool sharedSearchQuery(CSmartBuffer *picture) const;
    QMessageBox::StandardButton askUser(QMessageBox::Icon icon, const QString &caption, const QString &text,
                                        QMessageBox::StandardButtons buttons);
    void errorBox(const QString &text);
    InfoPaneLookups::Seams lookupSeams();
    int chooseFromMenu(const std::vector<InfoPaneLookups::MenuItem> &items, int button);
    // The pane's own dialogs and menu, the desktop's browser: the hooks' values until replaced.
    void fillDialogHooks();
    int menuChoice(const std::vector<InfoPaneLookups::MenuItem> &items, const QPoint &topRight);
    // The More list's values are read off the UI thread the first time.
    bool moreValueKnown(int attribute);
    void readMoreValues();
    void primeMoreValue(int attribute);
    void primeNextMoreValue();
    void openMoreEdit(int row);
    void showMoreMenu(const QPoint &pos);
    void trackMoreMark(const QPoint &viewportPos);

    EditorLink &m_editor;
    // The editor's selection, which the pages show.
    EditorSelectionView editorSelection() const;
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
    // Attributes whose values every selected file holds in memory (all of them once the reader
    // is done), for these files while no file's values left memory (the epoch).
    std::unordered_set<int> m_moreKnown;
    bool m_moreAllKnown = false;
    // Over a large selection each row's text is worked out in a pass of its own, so the UI
    // thread is never busy with all of them at once.
    std::unordered_set<int> m_morePrimed;
    std::vector<int> m_morePrimeQueue;
    CommonValueScan m_morePrimeScan; // the queue's first row, a slice a pass
    std::vector<CMediaFile *> m_moreKnownFiles;
    uint32_t m_moreKnownEpoch = 0;
    FileReadJob m_moreReader;
    int m_moreEditPending = 0; // ShowField's attribute, opened once its values are in
    LyricsPage m_lyrics;
    bool m_fillingLyrics = false;
    // The one file's lyrics, read from the file on a worker when they are not in memory.
    FileReadJob m_lyricsReader;
    CMediaFile *m_lyricsReadFor = nullptr;
    PictureCache *m_pictureCache = nullptr;
    QImage m_picture;            // the picture shown (within PicturePage::kShownSide), or none
    CSmartBuffer m_pictureBytes; // what m_picture was decoded from
    QImage m_scaledPicture;      // m_picture as last drawn, at the size it was drawn
    qint64 m_scaledFrom = 0;     // the cache key of the picture it was scaled from
    uint32_t m_importTicket = 0; // the latest import; an older one's result is dropped
    bool m_importing = false;
    CSmartBuffer m_decoding;     // bytes being decoded on a worker
    CSmartBuffer m_undecodable;  // bytes that are no picture: not decoded again
    bool m_pictureRefreshFull = false;
    QString m_lastUrl;
    // The Web page's browser, made on the page's first visit and kept while the pane lives; the
    // notice says why there is none.
    InfoBrowser *m_browser = nullptr;
    QWidget *m_browserWidget = nullptr;
    QLabel *m_webNotice = nullptr;
    bool m_browserTried = false;
    bool m_lyricsNoticeShown = false;
    bool m_pictureNoticeShown = false;
};
