// The info pane's Lyrics, Picture and Web pages: their refresh, buttons, lookups and dialogs.
// The decisions live in LyricsPage, PicturePage, InfoPaneLookups and WebUrlBuilder.
#include "ViewDyn.h"
#include "platform/threads/JobPool.h"

#include "InfoBrowser.h"
#include "PictureCache.h"
#include "PicturePage.h"
#include "WebUrlBuilder.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"
#include "media/PictureComing.h"
#include "media/WebLookups.h"
#include "platform/memory/SmPtr.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/Sync.h"
#include "settings/CommandIds.h"
#include "uikit/ToolTipCtrlTracking.h"
#include "uikit/DesktopOpener.h"
#include "views/shared/EditorLink.h"
#include "views/shared/PictureRefusal.h"
#include "views/shared/WaitCursor.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// Status text set while lookups are queued. FindLyricsForSelection and FindPicturesForSelection
// put it on the page's line, and OnWebLookupDone hands the current line to
// InfoPaneLookups::nextStatus as results arrive.
const char kSearching[] = "Searching..";
// "The lyrics (picture) service could not be reached ..."
constexpr int kLyricsServiceUnreachable = 227;
constexpr int kPictureServiceUnreachable = 228;

// Gives the file's FieldLocation text, or an empty string for a null file. The export and import
// dialogs build their default names as folderOf(file) + '/' + name.
QString folderOf(const CMediaFile *file)
{
    return file ? file->GetField(FieldLocation) : QString();
}

// Turns a tag value into a file name with FolderSeparators::Replace, so separators in the text are
// replaced rather than left to form folders in the suggested path.
QString validName(QString text)
{
    return Misc::MakeValidFileName(text, Misc::FolderSeparators::Replace);
}

} // namespace

// --- shared helpers

bool CViewDyn::isTaggable() const
{
    // Taggable means there is a selection and either some of the low five bits are set in the
    // union of the selected files' tag kinds, or a selected file is virtual. The Lyrics and
    // Picture pages build their Facts on this.
    const EditorSelectionView selection = editorSelection();
    return selection.HasSelection() &&
           ((selection.tagKindUnion() & 0x1F) != 0 || selection.hasVirtualFiles());
}

// Uses the ask hook when one is set, since the hook table marks it optional. Otherwise it shows a
// modal message box parented to the pane, with CR-LF pairs turned into plain newlines, so texts
// written with \r\n, such as ImportPicture's overwrite question, break lines once.
QMessageBox::StandardButton CViewDyn::askUser(QMessageBox::Icon icon, const QString &caption,
                                              const QString &text, QMessageBox::StandardButtons buttons)
{
    if (m_hooks.ask)
        return m_hooks.ask(icon, caption, text, buttons);
    QMessageBox box(icon, caption, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                    buttons, this);
    return QMessageBox::StandardButton(box.exec());
}

void CViewDyn::errorBox(const QString &text)
{
    // Every error text of these pages goes through askUser, so an ask hook, when set, receives
    // them too.
    askUser(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
}

// Shared between ImportPicture's worker and the queued finishImport call. The worker fills read,
// jpeg and shown, and the UI thread reads them only after the queued hand-back, so the two threads
// never touch the fields at the same time.
struct CViewDyn::ImportedPicture {
    std::vector<CMediaFile *> files;
    std::shared_ptr<PictureComing> coming; // pins the files until the import is over
    // The answer to the overwrite question. False makes ApplyPictureToFiles skip files that
    // already have a picture.
    bool overwrite = true;
    // Whether the worker decoded and re-encoded the source. False makes finishImport show an error
    // and attach nothing.
    bool read = false;
    // Made on the worker: a block of megabytes, first touched, costs the window's thread a tenth
    // of a second on some machines.
    CSmartBuffer jpeg;
    // The smaller copy made by PicturePage::shownCopy. The page shows it once every file has taken
    // the picture.
    QImage shown;
};

// Wraps the hooks into the seams InfoPaneLookups calls, so that code never sees the pane. Each
// wrapper checks its hook first: an unset hook means nothing is queued, no error is shown, and the
// service counts as not backing off.
InfoPaneLookups::Seams CViewDyn::lookupSeams()
{
    InfoPaneLookups::Seams seams;
    seams.queuePreset = [this](CMediaFile *file, const Presets::PPtr &preset, bool front) {
        if (m_hooks.queuePreset)
            m_hooks.queuePreset(file, preset, front);
    };
    seams.lyricsBackingOff = [this] { return m_hooks.lyricsBackingOff && m_hooks.lyricsBackingOff(); };
    seams.reportError = [this](int id) {
        if (m_hooks.reportError)
            m_hooks.reportError(id);
    };
    // A three-way question. Yes and No map across, and any other result, such as Cancel or a
    // closed box, counts as Cancel.
    seams.ask = [this](const QString &text) {
        switch (askUser(QMessageBox::Question, QStringLiteral("Plintor"), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return InfoPaneLookups::Answer::Yes;
        case QMessageBox::No:
            return InfoPaneLookups::Answer::No;
        default:
            return InfoPaneLookups::Answer::Cancel;
        }
    };
    return seams;
}

// Anchors a menu at the bottom-right corner of pane button `button`, in global coordinates, and
// menuChoice then lines the menu's right edge up with it. Example: a button at (100,10) of size
// 80x20 gives the local point (180,30).
int CViewDyn::chooseFromMenu(const std::vector<InfoPaneLookups::MenuItem> &items, int button)
{
    const QRect r = m_state.button(button).rect;
    return m_hooks.chooseFromMenu(items, mapToGlobal(QPoint(r.x() + r.width(), r.y() + r.height())));
}

// Installs Qt-based defaults for the opener, viewer, file dialog, prompt and menu hooks. Each
// lambda except startViewer captures this, so these hooks must not outlive the pane. ask is left
// alone, so askUser's message box stands in while it is empty.
void CViewDyn::fillDialogHooks()
{
    m_hooks.openUrl = [this](const QUrl &url, std::function<void(bool)> done) {
        DesktopOpener::open(url, this, std::move(done));
    };
    // Captures nothing, since previewPicture calls it on a worker thread.
    m_hooks.startViewer = [](const QString &path) { return DesktopOpener::startOn(path); };
    m_hooks.openFileName = [this](const QString &name, const QString &filter) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Attach Picture"), name, filter);
    };
    m_hooks.saveFileName = [this](const QString &caption, const QString &name, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, name, filter);
    };
    // With no suggestions a plain line edit is shown. Otherwise an editable combo is shown with
    // the first suggestion preselected, so any text can still be typed. Cancel gives nullopt,
    // while an empty OK gives an empty string, which callers check for themselves.
    m_hooks.getText = [this](const QString &caption, const QString &prompt,
                             const QStringList &suggestions) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            suggestions.isEmpty()
                ? QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, QString(), &ok)
                : QInputDialog::getItem(this, caption, prompt, suggestions, 0, true, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    m_hooks.chooseFromMenu = [this](const std::vector<InfoPaneLookups::MenuItem> &items,
                                    const QPoint &topRight) { return menuChoice(items, topRight); };
}

// Builds a QMenu from the items: separators as separators, headings bold, and the default item
// bold and set as the menu's default. Only Action items are enabled. Each action carries its item
// id, which is returned for the chosen action, and a dismissed menu gives 0.
int CViewDyn::menuChoice(const std::vector<InfoPaneLookups::MenuItem> &items, const QPoint &topRight)
{
    QMenu menu(this);
    for (const InfoPaneLookups::MenuItem &item : items) {
        if (item.kind == InfoPaneLookups::MenuItem::Separator) {
            menu.addSeparator();
            continue;
        }
        // Two-line search words read as "Artist - Album" in a menu.
        QString label = item.text;
        label.replace(QStringLiteral(" \n"), QStringLiteral(" - "));
        // A lone '&' would be taken as a mnemonic marker and vanish; doubling it shows it as
        // written.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = menu.addAction(label);
        action->setData(item.id);
        QFont font = action->font();
        font.setBold(item.isDefault || item.kind == InfoPaneLookups::MenuItem::Heading);
        action->setFont(font);
        action->setEnabled(item.kind == InfoPaneLookups::MenuItem::Action);
        if (item.isDefault)
            menu.setDefaultAction(action);
    }
    const QSize size = menu.sizeHint();
    // topRight is where the menu's right edge should meet, so the popup starts its own width to
    // the left. Example: a 200-pixel-wide menu anchored at x=500 opens at x=300.
    QAction *chosen = menu.exec(QPoint(topRight.x() - size.width(), topRight.y()));
    return chosen ? chosen->data().toInt() : 0;
}

// --- Lyrics page

void CViewDyn::refreshLyricsPage(bool full)
{
    // Typing is never overwritten by a passing refresh.
    if (!full && m_lyricsEdit->hasFocus())
        return;
    // What was typed goes to its file before the edit is filled again.
    if (m_lyricsEdit->document()->isModified() && m_lyrics.file())
        ApplyLyrics();
    // Refreshes the Lyrics page. A refresh that is not full leaves the edit alone while it has
    // focus, and pending typing is written first. Button 6 is labelled Download by default and
    // becomes Try Next only when the one file's lyrics came from a lookup; FindLyricsForSelection
    // reads that label to ask for the next result.
    m_state.button(6).label = QStringLiteral("Download");
    const EditorSelectionView selection = editorSelection();
    LyricsPage::Facts facts;
    facts.taggable = isTaggable();
    facts.count = selection.count();
    // An unset lyricsFinderReady hook counts as ready.
    facts.finderReady = !m_hooks.lyricsFinderReady || m_hooks.lyricsFinderReady();
    // For one taggable file, readLyricsLater returns true while a worker read runs and false once
    // the lyrics are in memory; that result picks between the two branches below.
    if (facts.taggable && facts.count == 1 && readLyricsLater(selection.GetFirstSelected())) {
        // Nothing to type into until the file's own lyrics are in: they would replace it.
        m_fillingLyrics = true;
        m_lyricsEdit->clear();
        m_fillingLyrics = false;
        m_lyricsEdit->setReadOnly(true);
        m_lyrics.clear();
        m_lyricsEdit->show();
        // Facts report no file while the read runs, so applyButtons is not given the one file
        // until its lyrics are in memory.
        facts.count = 0;
        // When the reader finishes, its callback calls UpdateSelectionInfo(1), which lands in the
        // next branch, and that branch clears this exact text.
        m_statusText = QStringLiteral("Reading lyrics...");
    } else if (facts.taggable && facts.count == 1) {
        CMediaFile *file = selection.GetFirstSelected();
        QString lyrics;
        facts.hasLyrics = file->GetLyrics(lyrics);
        m_lyricsEdit->setReadOnly(false);
        // Only the reading notice is cleared here; any other status text stays.
        if (m_statusText == QLatin1String("Reading lyrics..."))
            m_statusText.clear();
        facts.lyricsChanged = file->IsFieldChanged(FieldLyrics);
        facts.lyricsFound = file->HasFlag(CMediaFile::FlagLyricsFound);
        m_fillingLyrics = true;
        // LyricsPage::forEdit turns the stored text into the edit's form. m_lyrics.fill then
        // records which file and text the edit was filled for, and ApplyLyrics writes to that
        // file.
        m_lyricsEdit->setPlainText(LyricsPage::forEdit(lyrics));
        m_fillingLyrics = false;
        m_lyrics.fill(file, lyrics);
        if (facts.lyricsFound)
            m_state.button(6).label = QStringLiteral("Try Next");
        m_lyricsEdit->show();
        // Only a full refresh replaces the status line with No Lyrics for a file that has none.
        if (full && !facts.hasLyrics)
            m_statusText = QStringLiteral("No Lyrics");
    } else {
        // Several files, none, or an untaggable selection: the edit is hidden and m_lyrics is
        // cleared, so the modified-text check at the top has no file to write to.
        m_lyrics.clear();
        m_lyricsEdit->hide();
    }
    LyricsPage::applyButtons(m_state, facts, full);
}

// Returns true while the file's lyrics are being read on a worker, false once they are in memory.
// The reader's per-file step only calls GetField(FieldLyrics) to load the value. Its final
// callback then refreshes through UpdateSelectionInfo(1) if the Lyrics page is still shown.
bool CViewDyn::readLyricsLater(CMediaFile *file)
{
    // A file's lyrics are read from the file the first time they are shown, under the file's
    // lock, which a save holds for as long as it writes: a worker waits for it, not the window.
    if (file->IsFieldKnown(FieldLyrics)) {
        // The lyrics are already known, so any read still running for this file is no longer
        // needed; it is cancelled and the marker cleared.
        if (m_lyricsReadFor == file) {
            m_lyricsReader.cancel();
            m_lyricsReadFor = nullptr;
        }
        return false;
    }
    // Another refresh for the same file while its read runs neither restarts that read nor starts
    // a second one.
    if (m_lyricsReadFor == file && m_lyricsReader.isRunning())
        return true;
    // m_lyricsReadFor names the one file the reader works for, so the checks above can tell its
    // read apart from a read of another file.
    m_lyricsReadFor = file;
    m_lyricsReader.start(
        {file}, [](size_t, CMediaFile *read) { (void)read->GetField(FieldLyrics); },
        [this](size_t, size_t, bool done) {
            // Progress calls are ignored; only the final call clears the marker and refreshes the
            // page.
            if (!done)
                return;
            m_lyricsReadFor = nullptr;
            // Shown from memory, where an edit made meanwhile stays over what the file held.
            if (m_state.page() == PageLyrics)
                UpdateSelectionInfo(1);
        });
    return true;
}

// The buttons are set before the write: Apply off, since nothing is left to apply; Remove and
// Revert on; Export only when one file is selected.
void CViewDyn::ApplyLyrics()
{
    const bool several = editorSelection().HasMultiSelection();
    m_state.button(7).set(PaneButton::RF_DISABLED, true);
    m_state.button(8).set(PaneButton::RF_DISABLED, false);
    m_state.button(9).set(PaneButton::RF_DISABLED, false);
    m_state.button(10).set(PaneButton::RF_DISABLED, several);
    // Only what the user typed, and only into the file the edit was filled for.
    QTextDocument *document = m_lyricsEdit->document();
    // m_lyrics.apply gets the text and whether the document was modified. The modified flag is
    // cleared only when apply reports a write, so text it did not write stays pending for the next
    // refresh's check.
    if (m_lyrics.apply(m_lyricsEdit->toPlainText(), document->isModified()))
        document->setModified(false);
    m_statusText = QStringLiteral("Updated");
    update();
}

// Handles buttons 6 to 10 of the Lyrics page. Button 6 runs the main window's Lyrics from Web
// command when executeCommand is set, and otherwise searches directly.
void CViewDyn::clickLyricsButton(int index)
{
    switch (index) {
    case 6:
        if (m_hooks.executeCommand)
            m_hooks.executeCommand(Cmd::LyricsFromWeb);
        else
            FindLyricsForSelection();
        break;
    case 7:
        ApplyLyrics();
        break;
    case 8:
        removeLyrics();
        break;
    case 9:
        revertLyrics();
        break;
    case 10:
        exportLyrics();
        break;
    default:
        break;
    }
}

// Clears the lyrics of every selected file, not just the shown one. Each file whose SetField
// reports a change updates its other views, skipping the editor. Apply, Remove and Export go off
// and only Revert stays on.
void CViewDyn::removeLyrics()
{
    for (int i : {7, 8, 10})
        m_state.button(i).set(PaneButton::RF_DISABLED, true);
    m_state.button(9).set(PaneButton::RF_DISABLED, false);
    m_fillingLyrics = true;
    m_lyricsEdit->clear();
    m_fillingLyrics = false;
    for (CMediaFile *file : editorSelection().files())
        if (file->SetField(FieldLyrics, QString()))
            file->UpdateViews(CMediaFile::SkipEditor);
    m_statusText = QStringLiteral("Removed");
}

// Asks first, and only an explicit No stops it. The editor then reverts FieldLyrics for the
// selection, and the edit is refilled: emptied for several files, read on a worker when the one
// file's lyrics are no longer in memory, otherwise from the file, with the buttons set by whether
// it has lyrics.
void CViewDyn::revertLyrics()
{
    if (askUser(QMessageBox::Warning, QStringLiteral("Warning"),
                QStringLiteral("All changes will be lost. Continue?"),
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    const EditorSelectionView selection = editorSelection();
    if (!selection.HasSelection())
        return;
    m_state.button(9).set(PaneButton::RF_DISABLED, true);
    m_editor.revertField(FieldLyrics);
    m_statusText.clear();
    m_fillingLyrics = true;
    if (selection.HasMultiSelection()) {
        m_state.button(7).set(PaneButton::RF_DISABLED, true);
        m_state.button(10).set(PaneButton::RF_DISABLED, true);
        m_state.button(8).set(PaneButton::RF_DISABLED, false);
        m_lyricsEdit->clear();
    } else if (!selection.GetFirstSelected()->IsFieldKnown(FieldLyrics)) {
        // Not in memory: read on a worker, as when the page first shows them.
        m_fillingLyrics = false;
        refreshLyricsPage(true);
        return;
    } else {
        CMediaFile *file = selection.GetFirstSelected();
        QString lyrics;
        const bool has = file->GetLyrics(lyrics);
        m_state.button(7).set(PaneButton::RF_DISABLED, true);
        m_state.button(10).set(PaneButton::RF_DISABLED, !has);
        m_state.button(8).set(PaneButton::RF_DISABLED, !has);
        if (!has)
            m_statusText = QStringLiteral("No Lyrics");
        m_lyricsEdit->setPlainText(LyricsPage::forEdit(lyrics));
        m_lyrics.fill(file, lyrics);
    }
    m_fillingLyrics = false;
}

// Suggests '<folder>/<title> Lyrics.txt' for the first selected file; a file in /music titled Song
// gives '/music/Song Lyrics.txt'. The text written is what the edit shows, passed through
// LyricsPage::forExport. QSaveFile replaces the target only on commit, so a failed write leaves an
// existing file as it was.
void CViewDyn::exportLyrics()
{
    CMediaFile *first = editorSelection().GetFirstSelected();
    if (!first)
        return;
    const QString name = folderOf(first) + QLatin1Char('/') + validName(first->GetField(FieldTitle)) +
                         QStringLiteral(" Lyrics.txt");
    const QString filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
    const QString path = m_hooks.saveFileName(QStringLiteral("Export Lyrics"), name, filter);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(LyricsPage::forExport(m_lyricsEdit->toPlainText())) < 0 || !file.commit())
        errorBox(QStringLiteral("Could not write to file"));
}

// A Try Next label on button 6 makes InfoPaneLookups ask for the next result rather than the
// first. If nothing ran, the page stays as it was. Otherwise button 6 stays off and the line says
// Searching while any lookup is queued; OnWebLookupDone turns the button back on after a success
// for the one shown file.
void CViewDyn::FindLyricsForSelection()
{
    const bool tryNext = m_state.button(6).label == QLatin1String("Try Next");
    const InfoPaneLookups::Started started =
        InfoPaneLookups::findLyrics(editorSelection().files(), tryNext, lookupSeams());
    if (!started.ran)
        return;
    m_state.button(6).set(PaneButton::RF_DISABLED, started.queued > 0);
    m_statusText = started.queued > 0 ? QLatin1String(kSearching) : QString();
    // Unlike update, repaint paints now instead of queueing a paint.
    repaint();
}

// --- Picture page

bool CViewDyn::sharedSearchQuery(CSmartBuffer *picture) const
{
    // True only when every selected file holds the very same last web query object, compared by
    // pointer rather than by text; an empty selection or a first file without a query gives false.
    // With `picture`, it also copies that query's m_picture while holding platform::processLock().
    const std::vector<CMediaFile *> files = editorSelection().files();
    if (files.empty())
        return false;
    const WebFinder::QueryPtr first = files.front()->GetLastWebQuery();
    if (!first)
        return false;
    for (size_t i = 1; i < files.size(); ++i)
        if (files[i]->GetLastWebQuery().get() != first.get())
            return false;
    if (picture) {
        CMutexLock lock(platform::processLock());
        *picture = first->m_picture;
    }
    return true;
}

// Finds the picture the whole selection shares and the Facts for the Picture page's buttons. The
// shared bytes are reused when they match what is shown, skipped when already found undecodable,
// decoded here when smaller than kDecodeAtOnceBytes, and otherwise passed to decodeLater.
// decodeLater calls back into this method using the stored `full`.
void CViewDyn::refreshPicturePage(bool full)
{
    m_pictureRefreshFull = full;
    PicturePage::Facts facts;
    facts.taggable = isTaggable();
    if (!facts.taggable) {
        // Formats of the generic back-ends whose files hold a picture (a Matroska cover) show it too.
        const std::vector<CMediaFile *> files = editorSelection().files();
        facts.taggable = std::any_of(files.begin(), files.end(),
                                     [](CMediaFile *file) { return file->PictureRefusal().isEmpty(); });
    }
    QImage shown;
    bool known = true;
    if (facts.taggable) {
        CSmartBuffer common;
        // commonPicture fills `common` with the picture every file shares, if there is one, and
        // returns false while some file's picture is not yet known. known then drives the Reading
        // pictures line.
        known = m_pictureCache->commonPicture(editorSelection().files(), common);
        if (!common.isEmpty()) {
            // Decoded once per picture, not on every refresh; a large one on a worker, the page
            // saying it reads meanwhile.
            if (common.data() == m_pictureBytes.data() && common.size() == m_pictureBytes.size() &&
                !m_picture.isNull()) {
                // The same buffer as the picture already decoded, matched by data pointer and
                // size: it is reused as is.
                shown = m_picture;
            } else if (common.data() == m_undecodable.data() && common.size() == m_undecodable.size()) {
            } else if (qsizetype(common.size()) < PicturePage::kDecodeAtOnceBytes) {
                // A small picture is decoded right here on the UI thread.
                shown.loadFromData(common.data(), int(common.size()));
            } else {
                // known becomes false, so the line reads Reading pictures until the worker's
                // result arrives.
                decodeLater(common);
                known = false;
            }
        }
        // m_pictureBytes follows the shown image and stays empty when nothing decoded, so export
        // and preview work from the picture that is on screen.
        m_pictureBytes = shown.isNull() ? CSmartBuffer() : common;
        facts.shown = !shown.isNull();
        facts.anyHasPicture = editorSelection().anyHas(CMediaFile::FlagHasPicture);
        facts.sharedQuery = sharedSearchQuery(nullptr);
    }
    m_picture = shown;
    PicturePage::applyButtons(m_state, facts);
    // One file's picture that is there but not shown says why.
    QString note;
    if (facts.taggable && known && facts.anyHasPicture && m_picture.isNull() &&
        !editorSelection().HasMultiSelection()) {
        if (const CMediaFile *file = editorSelection().GetFirstSelected())
            note = file->PictureNote();
    }
    // On a full refresh with nothing shown, the texts are tried in this order: still reading, the
    // one file's own note, some file has a picture, no picture. A refresh that is not full only
    // clears a stale Reading pictures text once everything is known.
    if (facts.taggable && full && m_picture.isNull())
        m_statusText = !known                ? QStringLiteral("Reading pictures...")
                       : !note.isEmpty()     ? QStringLiteral("Picture: ") + note
                       : facts.anyHasPicture ? QStringLiteral("(...)")
                                             : QStringLiteral("No Picture");
    else if (facts.taggable && known && m_statusText == QLatin1String("Reading pictures..."))
        m_statusText.clear();
    update();
}

// Draws the shown picture fitted into the content area. With no picture but a selection, it draws
// a grey mark centred in the area: three dots when several files are selected and some hold a
// picture, otherwise a cross.
void CViewDyn::paintPicturePage(QPainter &painter)
{
    const QRect content = m_layout.content;
    if (!m_picture.isNull()) {
        const QRect target = PicturePage::FitRectToImage(content, m_picture.width(), m_picture.height(), 20);
        // A large picture is scaled smoothly once for the place it is drawn in, not on every
        // paint; a small one costs nothing to scale as it is drawn.
        if (qint64(m_picture.width()) * m_picture.height() <= 512 * 512) {
            // Up to 512x512 pixels (262144 in all) the smooth hint is applied as the picture is
            // drawn.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, m_picture);
            return;
        }
        // The cached copy is reused until the target size changes or m_picture becomes another
        // image. cacheKey identifies the image, so a new picture of the same size is still
        // rescaled.
        if (m_scaledPicture.size() != target.size() || m_scaledFrom != m_picture.cacheKey()) {
            m_scaledPicture = m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledFrom = m_picture.cacheKey();
        }
        painter.drawImage(target.topLeft(), m_scaledPicture);
        return;
    }
    const EditorSelectionView selection = editorSelection();
    if (!selection.HasSelection())
        return;
    // The mark's side is the content's smaller dimension less 150 pixels; a 400x300 area gives
    // min(250,150), a 150-pixel square.
    const int s = std::min(content.width() - 150, content.height() - 150);
    // A pane too small for the mark shows none.
    if (s <= 0)
        return;
    const QRect square(content.center().x() - s / 2, content.center().y() - s / 2, s, s);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The pen is a third of the side wide, at least 1, with round caps, so the points drawn below
    // show as round dots.
    painter.setPen(QPen(QColor(0xDE, 0xE2, 0xE1), std::max(1, s / 3), Qt::SolidLine, Qt::RoundCap));
    if (selection.HasMultiSelection() && selection.anyHas(CMediaFile::FlagHasPicture)) {
        const int y = square.center().y();
        painter.drawPoint(square.left(), y);
        painter.drawPoint(square.center().x(), y);
        painter.drawPoint(square.right(), y);
    } else {
        painter.drawLine(square.topLeft(), square.bottomRight());
        painter.drawLine(square.topRight(), square.bottomLeft());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Handles buttons 11 to 15 of the Picture page. Button 11's arrow opens the artwork menu. Its body
// steps the shared search when the label says Try Next, otherwise runs the main window's Picture
// from Web command, or searches directly without that hook.
void CViewDyn::clickPictureButton(int index, PaneButton::HitPart part)
{
    switch (index) {
    case 11:
        if (part == PaneButton::HitArrow)
            ShowArtworkMenu();
        else if (m_state.button(11).label == QLatin1String("Try Next"))
            FindPicturesForSelection(QStringLiteral(">>"));
        else if (m_hooks.executeCommand)
            m_hooks.executeCommand(Cmd::PictureFromWeb);
        else
            FindPicturesForSelection(QString());
        break;
    case 12:
        ImportPicture(QString());
        break;
    case 13:
        exportPicture();
        break;
    case 14:
        previewPicture();
        break;
    case 15:
        removePicture();
        break;
    default:
        break;
    }
}

// Sets Searching and turns button 11 off before the lookups start, then undoes both when nothing
// ran or nothing was queued. Otherwise OnWebLookupDone turns the button back on when a picture
// result arrives while the Picture page shows.
void CViewDyn::FindPicturesForSelection(const QString &query)
{
    const bool shared = sharedSearchQuery(nullptr);
    m_statusText = QLatin1String(kSearching);
    m_state.button(11).set(PaneButton::RF_DISABLED, true);
    const InfoPaneLookups::Started started = [&] {
        // The busy pointer lasts only while findPictures runs, ending with the lambda's scope.
        WaitCursor wait;
        return InfoPaneLookups::findPictures(editorSelection().files(), query, shared, lookupSeams());
    }();
    if (!started.ran || started.queued == 0) {
        m_statusText.clear();
        m_state.button(11).set(PaneButton::RF_DISABLED, false);
    }
    repaint();
}

// Builds the menu from each selected file's search text, the shared-query state and whether button
// 11 says Try Next. Ids 1 to 3 search each file's own words, step forward and step back. Id 4
// prompts for a custom query, offering menu.suggestions. Items with ids from 6 up are searched
// with their text as written.
void CViewDyn::ShowArtworkMenu()
{
    const EditorSelectionView selection = editorSelection();
    const bool shared = sharedSearchQuery(nullptr);
    QStringList texts;
    for (CMediaFile *file : selection.files())
        texts.append(file->GetWebSearchText());
    const InfoPaneLookups::ArtworkMenu menu = InfoPaneLookups::buildArtworkMenu(
        selection.count(), shared, m_state.button(11).label == QLatin1String("Try Next"), texts);
    const int id = chooseFromMenu(menu.items, 11);
    switch (id) {
    case 1:
        FindPicturesForSelection(QString());
        break;
    case 2:
        FindPicturesForSelection(QStringLiteral(">>"));
        break;
    case 3:
        FindPicturesForSelection(QStringLiteral("<<"));
        break;
    case 4: {
        const QString prompt = QStringLiteral("Enter an \"Artist - Album\" query for the selected files:");
        const std::optional<QString> typed =
            m_hooks.getText(QStringLiteral("Plintor"), prompt, menu.suggestions);
        // Cancel and a blank or all-space answer do nothing; any other text is passed through
        // customQuery first.
        if (typed && !typed->trimmed().isEmpty())
            FindPicturesForSelection(InfoPaneLookups::customQuery(*typed));
        break;
    }
    default:
        // The item with the chosen id supplies the query text. Ids below 6, such as 0 for a
        // dismissed menu, match nothing here.
        for (const InfoPaneLookups::MenuItem &item : menu.items)
            if (id >= 6 && item.id == id)
                FindPicturesForSelection(item.text);
        break;
    }
}

// Returns false, changing nothing, when imaging is unusable, nothing is selected, or the open
// dialog or overwrite question is cancelled. True means a worker was started, not that any file
// took the picture.
bool CViewDyn::ImportPicture(const QString &pathIn, const QByteArray *data)
{
    if (m_hooks.imagingUsable && !m_hooks.imagingUsable())
        return false;
    const EditorSelectionView selection = editorSelection();
    if (!selection.HasSelection())
        return false;
    QString path = pathIn;
    if (path.isEmpty() && !data) {
        // The dialog starts in the first selected file's folder with the name pic suggested.
        const QString name = folderOf(selection.GetFirstSelected()) + QStringLiteral("/pic");
        const QString filter = QStringLiteral(
            "Picture Files (*.jpg *.jpeg *.jpe *.png *.bmp *.gif *.tif *.tiff);;JPEG Format (*.jpg *.jpeg "
            "*.jpe);;Windows Bitmap (*.bmp);;Graphics Interchange Format (*.gif);;Portable Network Graphics "
            "(*.png);;Tagged Image File Format (*.tif *.tiff);;All Files (*)");
        path = m_hooks.openFileName(name, filter);
        if (path.isEmpty())
            return false;
    }
    bool overwrite = true;
    // Asked only when some selected file already has a picture: Yes replaces, No skips those
    // files, anything else cancels.
    if (selection.anyHas(CMediaFile::FlagHasPicture)) {
        const QMessageBox::StandardButton answer = askUser(
            QMessageBox::Question, QStringLiteral("Plintor"),
            QStringLiteral(
                "Would you like to overwrite existing picture(s)?\r\nClick No to skip files with pictures."),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return false;
        overwrite = answer == QMessageBox::Yes;
    }
    // A large picture takes a second or more to decode and encode again: a worker does it while
    // the window answers, under a busy pointer and a word on the page; the picture then goes to
    // the files selected now, each pinned until then and knowing that a picture is coming (an
    // Update meanwhile saves them again once it is set).
    auto job = std::make_shared<ImportedPicture>();
    job->files = selection.files();
    job->overwrite = overwrite;
    job->coming = std::make_shared<PictureComing>(job->files);
    // Each import takes a new ticket, and finishImport ignores any result whose ticket is no
    // longer the latest, so two quick imports end with the second.
    const uint32_t ticket = ++m_importTicket;
    // The busy cursor is pushed once per run of imports, because finishImport pops it once, for
    // the latest ticket only.
    if (!isImporting())
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_importing = true;
    m_statusText = QStringLiteral("Reading the picture...");
    if (m_hooks.statusText)
        m_hooks.statusText(m_statusText);
    update();
    // The caller's bytes are copied now into a QByteArray the worker lambda holds, rather than
    // read later through the caller's pointer.
    const QByteArray given = data ? *data : QByteArray();
    const bool fromData = data != nullptr;
    // The QPointer lets the UI-thread step see whether the pane was destroyed meanwhile; the job
    // itself is shared by both lambdas.
    QPointer<CViewDyn> pane(this);
    platform::jobPool()->start(platform::handOff([job, given, fromData, path, pane, ticket] {
        PicturePage::Imported imported;
        job->read = fromData ? PicturePage::importPicture(given, imported)
                             : PicturePage::importPictureFile(path, imported);
        if (job->read) {
            // The JPEG is copied into a CSmartBuffer here on the worker, as the jpeg field's note
            // requires.
            job->jpeg = CSmartBuffer(uint32_t(imported.jpeg.size()));
            memcpy(job->jpeg.data(), imported.jpeg.constData(), size_t(imported.jpeg.size()));
            job->shown = PicturePage::shownCopy(imported.image);
        }
        // The result is queued to the application object, not the pane, so it still runs after the
        // pane is gone and releases the PictureComing pins on the UI thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([job, pane, ticket] {
                                      if (pane)
                                          pane->finishImport(ticket, *job);
                                      job->coming.reset();
                                  }),
                                  Qt::QueuedConnection);
    }));
    return true;
}

// Ignores a stale ticket entirely, leaving the cursor and status to the newer import. For the
// latest ticket it clears the importing state and the shown picture, then either reports a read
// failure or applies the JPEG to the files still held by the list.
void CViewDyn::finishImport(uint32_t ticket, const ImportedPicture &imported)
{
    if (ticket != m_importTicket)
        return; // a later import replaced this one
    m_importing = false;
    QGuiApplication::restoreOverrideCursor();
    m_picture = QImage();
    m_pictureBytes.Release();
    if (!imported.read) {
        m_statusText.clear();
        if (m_hooks.statusText)
            m_hooks.statusText(QString());
        errorBox(QStringLiteral("Failed to read image"));
        update();
        return;
    }
    // Files taken out of the list meanwhile are left alone.
    std::vector<CMediaFile *> files;
    for (CMediaFile *file : imported.files)
        if (file->IsHeldBy(CMediaFile::HolderList))
            files.push_back(file);
    const CSmartBuffer bytes = imported.jpeg;
    // Only when every remaining file took the picture does the page show the imported copy
    // directly; otherwise a partial refresh shows what the files hold now.
    if (ApplyPictureToFiles(bytes, imported.overwrite, files)) {
        m_picture = imported.shown;
        m_pictureBytes = bytes;
        update();
    } else {
        // Files that refused the picture, or kept their own, show what they hold, not the
        // picture they did not take; the page keeps saying why.
        refreshPicturePage(false);
    }
}

// Targets the files selected at the call, unlike finishImport, which passes the files selected
// when its import began.
bool CViewDyn::ApplyPictureToSelection(const CSmartBuffer &bytes, bool overwrite)
{
    return ApplyPictureToFiles(bytes, overwrite, editorSelection().files());
}

// Sets `bytes` as each file's picture, or removes it when bytes is empty. A file is skipped,
// making the result false, when overwrite is off and it has a picture, when it refuses pictures
// and bytes are not empty, or when SetPicture fails. Example: three files, one with a picture
// under overwrite off and one refusing, so only the third takes it and the call returns false.
bool CViewDyn::ApplyPictureToFiles(const CSmartBuffer &bytes, bool overwrite, const std::vector<CMediaFile *> &files)
{
    QStringList refused;
    bool all = true;
    {
        WaitCursor wait;
        for (CMediaFile *file : files) {
            if (!overwrite && file->HasFlag(CMediaFile::FlagHasPicture)) {
                all = false;
                continue;
            }
            // A format without a place for a picture says so rather than taking one it drops.
            if (const QString why = file->PictureRefusal(); !bytes.isEmpty() && !why.isEmpty()) {
                refused << why;
                all = false;
                continue;
            }
            if (file->SetPicture(bytes, false))
                file->UpdateViews();
            else
                all = false;
        }
    }
    // Export, Preview and Remove go off exactly when the bytes were empty, that is after a
    // removal.
    const bool none = bytes.isEmpty() || bytes.size() == 0;
    for (int i : {13, 14, 15})
        m_state.button(i).set(PaneButton::RF_DISABLED, none);
    // Refusal reasons, combined by PictureRefusal::text, go to both the page and the status bar. A
    // full success shows Done on the page and clears the status bar.
    m_statusText = refused.isEmpty() ? QStringLiteral("Done") : PictureRefusal::text(refused);
    if (!refused.isEmpty())
        qWarning("%s", qPrintable(refused.join(QLatin1Char('\n'))));
    if (m_hooks.statusText)
        m_hooks.statusText(refused.isEmpty() ? QString() : m_statusText);
    repaint();
    return all;
}

// Sends large picture bytes to a worker for PicturePage::decodeForShow. m_decoding names the one
// buffer wanted: asking again for the same buffer does nothing, and a result whose data pointer no
// longer matches is dropped. A null image marks the bytes undecodable so refreshPicturePage skips
// them later; either way the page refreshes with the last `full` it was given.
void CViewDyn::decodeLater(const CSmartBuffer &bytes)
{
    if (m_decoding.data() == bytes.data() && m_decoding.size() == bytes.size())
        return; // already being decoded
    m_decoding = bytes;
    QPointer<CViewDyn> pane(this);
    platform::jobPool()->start(platform::handOff([bytes, pane] {
        // fromRawData wraps the bytes without copying them into the QByteArray.
        const QImage image = PicturePage::decodeForShow(
            QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([bytes, image, pane] {
                                      if (!pane || pane->m_decoding.data() != bytes.data())
                                          return; // another picture is wanted now
                                      pane->m_decoding.Release();
                                      if (image.isNull()) {
                                          pane->m_undecodable = bytes;
                                      } else {
                                          pane->m_picture = image;
                                          pane->m_pictureBytes = bytes;
                                      }
                                      pane->refreshPicturePage(pane->m_pictureRefreshFull);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

// Suggests '<folder>/<artist>.jpg' in the first selected file's folder, or '<folder>/picture.jpg'
// when the artist gives an empty name; /music with no artist gives '/music/picture.jpg'. The write
// runs on a worker through writeFullPicture, and a failure is only logged.
void CViewDyn::exportPicture()
{
    CMediaFile *first = editorSelection().GetFirstSelected();
    if (!first || m_picture.isNull())
        return;
    QString name = folderOf(first) + QLatin1Char('/') + validName(first->GetField(FieldArtist));
    // An empty artist leaves the name ending in the separator.
    if (name.endsWith(QLatin1Char('/')))
        name += QStringLiteral("picture");
    name += QStringLiteral(".jpg");
    const QString filter = PicturePage::exportFilter();
    const QString path = m_hooks.saveFileName(QStringLiteral("Export Picture"), name, filter);
    // An unknown format or a failed write shows nothing, as the dialog's own errors do.
    if (path.isEmpty())
        return;
    writeFullPicture([path](const QImage &image) { return PicturePage::exportPicture(image, path); },
                     [path](bool written) {
                         if (!written)
                             qWarning("cannot export the picture to '%s'", qPrintable(path));
                     });
}

// Writes the full picture to a file with PicturePage::writePreview and starts the viewer, both on
// the worker. The shared Preview record carries the path and whether the viewer started back to
// the UI thread. A failed write shows an error, and a viewer that did not start hands the file to
// openUrl.
void CViewDyn::previewPicture()
{
    struct Preview {
        QString path;
        bool opened = false;
    };
    auto preview = std::make_shared<Preview>();
    // The viewer is started on the worker too: its start waits for a fork and an exec, which a
    // loaded machine can stretch to a second.
    const std::function<bool(const QString &)> startViewer = m_hooks.startViewer;
    QPointer<CViewDyn> pane(this);
    writeFullPicture(
        [preview, startViewer](const QImage &image) {
            if (!PicturePage::writePreview(image, &preview->path))
                return false;
            // opened stays false when the hook is unset or the start fails, which sends the file
            // to openUrl on the UI thread.
            preview->opened = startViewer && startViewer(preview->path);
            return true;
        },
        [preview, pane](bool written) {
            if (!pane)
                return;
            if (!written)
                pane->errorBox(QStringLiteral("Could not preview picture"));
            else if (!preview->opened)
                pane->m_hooks.openUrl(QUrl::fromLocalFile(preview->path), {}); // no xdg-open: Qt's choice
        });
}

// Decodes m_pictureBytes on a worker to get the full-size image, falling back to the shown copy
// when there are no bytes or they do not decode. The busy cursor is set here and restored on the
// UI thread just before done runs, so done always runs on the UI thread.
void CViewDyn::writeFullPicture(std::function<bool(const QImage &)> write, std::function<void(bool)> done)
{
    // A large picture takes a second or more to decode and encode again: a worker does both
    // while the window answers.
    const CSmartBuffer bytes = m_pictureBytes;
    const QImage shown = m_picture;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    platform::jobPool()->start(platform::handOff([bytes, shown, write, done] {
        QImage image;
        if (!bytes.isEmpty())
            image.loadFromData(bytes.data(), int(bytes.size()));
        const bool written = write(image.isNull() ? shown : image);
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([written, done] {
                                      QGuiApplication::restoreOverrideCursor();
                                      done(written);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

// Asks only when some selected file has a picture, and stops only on No. Then it removes the
// picture from every selected file, since ApplyPictureToFiles treats empty bytes as removal, and
// clears the page's picture so nothing stale is drawn.
void CViewDyn::removePicture()
{
    if (editorSelection().anyHas(CMediaFile::FlagHasPicture) &&
        askUser(QMessageBox::Warning, QStringLiteral("Warning"),
                QStringLiteral("Current picture(s) will be lost. Continue?"),
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    ApplyPictureToSelection(CSmartBuffer(), true);
    m_picture = QImage();
    m_pictureBytes.Release();
    for (int i : {13, 14, 15})
        m_state.button(i).set(PaneButton::RF_DISABLED, true);
}

// --- lookup results

void CViewDyn::queueStatusChanged()
{
    // Passed straight on from whatever thread calls it; the hook's note says it may be called from
    // any thread.
    if (m_hooks.queueStatusChanged)
        m_hooks.queueStatusChanged();
}

// Pins the file before queueing the result to the pane's thread and unpins it after
// OnWebLookupDone has run, so the file stays valid across the hand-off.
void CViewDyn::webLookupDone(CMediaFile *file, OperationServices::WebLookup kind, OperationServices::LookupEnd end)
{
    // Pane state is the UI thread's: the result goes there, holding the file until it is seen.
    file->Pin();
    const bool isPicture = kind == OperationServices::WebLookup::Picture;
    QMetaObject::invokeMethod(this, platform::handOff([this, file, isPicture, end] {
                                  OnWebLookupDone(file, isPicture, end);
                                  file->Unpin();
                              }),
                              Qt::QueuedConnection);
}

// An unreachable service is reported on every such result. Any other failure shows a one-time
// notice per kind for the pane's life, the lyrics one held back while the lyrics service backs
// off. The line and buttons change only for a picture result while Picture shows, or a lyrics
// result for a selected file while Lyrics shows.
void CViewDyn::OnWebLookupDone(CMediaFile *file, bool isPicture, OperationServices::LookupEnd end)
{
    const bool success = end == OperationServices::LookupEnd::Found;
    if (end == OperationServices::LookupEnd::ServiceUnreachable && m_hooks.reportError) {
        // The cause is the network or the service's address, not the file's tags: say so at each
        // failed run (the balloon of one shows once however many files of a queue meet it).
        m_hooks.reportError(isPicture ? kPictureServiceUnreachable : kLyricsServiceUnreachable);
    } else if (!success && m_hooks.reportError) {
        // Each notice once a run: the program has one pane.
        if (!isPicture && !m_lyricsNoticeShown && !(m_hooks.lyricsBackingOff && m_hooks.lyricsBackingOff())) {
            m_lyricsNoticeShown = true;
            m_hooks.reportError(202);
        } else if (isPicture && !m_pictureNoticeShown) {
            m_pictureNoticeShown = true;
            m_hooks.reportError(205);
        }
    }
    const int page = m_state.page();
    const bool forPicture = isPicture && page == PagePicture;
    const bool forLyrics = !isPicture && page == PageLyrics && editorSelection().contains(file);
    if (forPicture || forLyrics) {
        m_statusText = InfoPaneLookups::nextStatus(m_statusText, success);
        update();
    }
    if (forPicture)
        m_state.button(11).set(PaneButton::RF_DISABLED, false);
    // Only a success for the one file on view refills the edit and switches button 6 to Try Next,
    // so the next click asks for another result.
    if (forLyrics && success && editorSelection().count() == 1 &&
        editorSelection().GetFirstSelected() == file) {
        QString lyrics;
        if (file->GetLyrics(lyrics)) {
            m_fillingLyrics = true;
            m_lyricsEdit->setPlainText(LyricsPage::forEdit(lyrics));
            m_fillingLyrics = false;
            m_lyrics.fill(file, lyrics);
        }
        m_state.button(6).set(PaneButton::RF_DISABLED, false);
        m_state.button(6).label = QStringLiteral("Try Next");
    }
}

// --- Web page

void CViewDyn::createBrowser()
{
    // m_browserTried records that the hook was asked, even when it returned null. With a browser,
    // its widget starts hidden, and two callbacks keep the Web page's buttons and line in step
    // while that page shows. Without one, a hidden word-wrapped label holds the hook's notice, or
    // a default line when the notice is empty.
    m_browserTried = true;
    QString notice;
    m_browser = m_hooks.createBrowser ? m_hooks.createBrowser(this, &notice) : nullptr;
    if (m_browser) {
        m_browserWidget = m_browser->widget();
        m_browserWidget->hide();
        // Back and Browser follow the page and its history.
        m_browser->setChanged([this] {
            if (m_state.page() == PageWeb) {
                refreshWebButtons();
                update();
            }
        });
        // What the page's line said was about the page before.
        m_browser->setLoadStarted([this] {
            if (m_state.page() == PageWeb && !m_statusText.isEmpty()) {
                m_statusText.clear();
                m_tip->Hide();
                update();
            }
        });
        return;
    }
    // Without the built-in browser the page says so in one line; its addresses open in the
    // user's browser.
    m_webNotice = new QLabel(notice.isEmpty() ? QStringLiteral("Pages open in your browser.") : notice, this);
    m_webNotice->setObjectName(QStringLiteral("WebNotice"));
    m_webNotice->setWordWrap(true);
    m_webNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_webNotice->setFont(m_valueFont);
    QPalette palette = m_webNotice->palette();
    palette.setColor(QPalette::WindowText, PaneColors::toColor(PaneColors::kInk));
    m_webNotice->setPalette(palette);
    m_webNotice->hide();
}

// Back (17) is on only with a browser that can go back. Button 18 is on whenever there is an
// address: the browser's current one, or the last one opened when there is no browser.
void CViewDyn::refreshWebButtons()
{
    const QString current = m_browser ? m_browser->currentUrl().toString() : m_lastUrl;
    m_state.button(17).set(PaneButton::RF_DISABLED, !m_browser || !m_browser->canGoBack());
    m_state.button(18).set(PaneButton::RF_DISABLED, current.isEmpty());
}

// Maps the Back, Forward and Home Page keys onto the browser, only while the Web page shows and a
// browser exists; other keys do nothing.
void CViewDyn::browserKey(Qt::Key key)
{
    if (m_state.page() != PageWeb || !m_browser)
        return;
    if (key == Qt::Key_Back)
        m_browser->back();
    else if (key == Qt::Key_Forward)
        m_browser->forward();
    else if (key == Qt::Key_HomePage)
        goHome();
}

// Wraps `done` so it runs only if the pane still exists when the opener answers, because the
// callers' callbacks change pane state.
void CViewDyn::openExternally(const QUrl &url, std::function<void(bool opened)> done)
{
    QPointer<CViewDyn> pane(this);
    m_hooks.openUrl(url, [pane, done = std::move(done)](bool opened) {
        if (pane)
            done(opened);
    });
}

// WebUrlBuilder::homeUrl picks the address from the home page setting and the maker's site, an
// unset hook counting as empty. An empty result puts a notice on the line instead of navigating.
void CViewDyn::goHome()
{
    const QString home = WebUrlBuilder::homeUrl(m_hooks.homePage ? m_hooks.homePage() : QString(),
                                                m_hooks.makerSite ? m_hooks.makerSite() : QString());
    if (home.isEmpty()) {
        m_statusText = QStringLiteral("No home page: the maker's site is not set. Name a home page in "
                                      "Options.");
        update();
        return;
    }
    NavigateTo(home);
}

// Handles buttons 16 to 21 of the Web page. 16 searches the encyclopedia, and its arrow offers
// encyclopedia (id 6) or image search (id 7). 17 goes back. 18 opens the current page in the
// user's browser, or reopens the last address without a built-in browser. 19 prompts for an
// address, 20 goes home, and 21 runs Tag From Web.
void CViewDyn::clickWebButton(int index, PaneButton::HitPart part)
{
    switch (index) {
    case 16:
        if (part == PaneButton::HitArrow) {
            const std::vector<InfoPaneLookups::MenuItem> items = {
                {InfoPaneLookups::MenuItem::Action, 6, QStringLiteral("Wikipedia"), true},
                {InfoPaneLookups::MenuItem::Action, 7, QStringLiteral("DuckDuckGo"), false},
            };
            const int id = chooseFromMenu(items, 16);
            if (id == 6 || id == 7)
                SearchWeb(id == 6 ? 'W' : 'G');
        } else {
            SearchWeb('W');
        }
        break;
    case 17:
        if (m_browser)
            m_browser->back();
        break;
    case 18:
        // The page shown, in the user's own browser.
        if (m_browser) {
            // safeUrl gives an invalid QUrl for an address it will not open, and then the click
            // does nothing.
            const QUrl url = WebUrlBuilder::safeUrl(m_browser->currentUrl().toString());
            if (url.isValid()) {
                openExternally(url, [this](bool opened) {
                    if (!opened) {
                        m_statusText = QStringLiteral("Your browser could not be started.");
                        update();
                    }
                });
            }
        } else if (!m_lastUrl.isEmpty()) {
            NavigateTo(m_lastUrl);
        }
        break;
    case 19: {
        const std::optional<QString> typed = m_hooks.getText(
            QStringLiteral("Navigate to..."), QStringLiteral("Enter the URL you wish to visit:"), {});
        // Cancel and an empty answer do nothing; any other text goes through NavigateTo's checks.
        if (typed && !typed->isEmpty())
            NavigateTo(*typed);
        break;
    }
    case 20:
        goHome();
        break;
    case 21:
        if (m_hooks.executeCommand)
            m_hooks.executeCommand(Cmd::TagFromWeb);
        break;
    default:
        break;
    }
}

// Only the default home page gets '?ver=' and WebUrlBuilder::kVersion appended before safeUrl
// checks the address; a rejected address leaves a notice on the line. A valid address becomes
// m_lastUrl. It goes to the built-in browser, or without one to the user's browser, with button 18
// enabled and the line saying whether it opened.
void CViewDyn::NavigateTo(const QString &text)
{
    // The default home page tells the maker's site which version asks.
    const QString makerSite = m_hooks.makerSite ? m_hooks.makerSite() : QString();
    // The !defaultHome.isEmpty() test below stops an empty text from matching an empty default.
    const QString defaultHome = WebUrlBuilder::defaultHomePage(makerSite);
    const QUrl url =
        WebUrlBuilder::safeUrl(!defaultHome.isEmpty() && text == defaultHome
                                   ? text + QStringLiteral("?ver=") + QString::number(WebUrlBuilder::kVersion)
                                   : text);
    if (!url.isValid()) {
        m_statusText = QStringLiteral("Not opened: only http and https addresses are opened.");
        update();
        return;
    }
    m_lastUrl = url.toString();
    if (m_browser) {
        m_browser->navigate(url);
        refreshWebButtons();
        update();
        return;
    }
    m_state.button(18).set(PaneButton::RF_DISABLED, false);
    update();
    openExternally(url, [this](bool opened) {
        m_statusText = opened ? QStringLiteral("Opened in your browser.")
                              : QStringLiteral("Your browser could not be started.");
        update();
    });
}

// 'G' picks the image search and any other kind the encyclopedia, both built from the first
// selected file's artist and album. With no selection nothing happens.
void CViewDyn::SearchWeb(char kind)
{
    CMediaFile *first = editorSelection().GetFirstSelected();
    if (!first)
        return;
    NavigateTo(WebUrlBuilder::searchUrl(kind == 'G' ? WebUrlBuilder::Search::Images
                                                    : WebUrlBuilder::Search::Encyclopedia,
                                        first->GetField(FieldArtist), first->GetField(FieldAlbum)));
}

// Reports error id 211 when nothing is selected, and does nothing when neither part is asked for.
// A part not asked for is passed to onlineInfoUrl as a null pointer instead of its text. An empty
// address leaves the no-site notice on the line.
void CViewDyn::OpenOnlineInfo(bool artist, bool album)
{
    CMediaFile *first = editorSelection().GetFirstSelected();
    if (!first) {
        if (m_hooks.reportError)
            m_hooks.reportError(211);
        return;
    }
    if (!artist && !album)
        return;
    const QString artistText = first->GetField(FieldArtist);
    const QString albumText = first->GetField(FieldAlbum);
    const QString url =
        WebUrlBuilder::onlineInfoUrl(m_hooks.makerSite ? m_hooks.makerSite() : QString(),
                                     artist ? &artistText : nullptr, album ? &albumText : nullptr);
    if (url.isEmpty()) {
        m_statusText = QStringLiteral("No online info: the maker's site is not set.");
        update();
        return;
    }
    NavigateTo(url);
}
