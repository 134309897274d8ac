// The info pane's decisions without a window (layout, summary texts, the More list, the page
// switch), then the pane itself beside a real editor over real files.
#include "../ViewsTestSupport.h"
#include "InfoPaneProbe.h"
#include "LargeCover.h"
#include "PaintedText.h"
#include "QueueIdle.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "uikit/ToolTipCtrlTracking.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/FileListModel.h"
#include "views/info/InfoBrowser.h"
#include "views/info/InfoPaneLayout.h"
#include "views/info/InfoPaneState.h"
#include "views/info/MoreListModel.h"
#include "views/info/PictureCache.h"
#include "views/info/SelectionSummary.h"
#include "views/info/ViewDyn.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Five tabs of 60 by 20 start at x 10 and step 62, so the Web tab sits at x 258 and ends at 318.
// At width 318 one row fits; at 317 Web wraps to a second row 22 lower. At 70 each tab takes its
// own row, with Web on the fifth at y 90. At 69 even the Info tab moves down to y 24, and Web to
// 112. The content starts 30 below the last row's top.
TEST(InfoPaneLayout, WrapsTabsAndPlacesTheContent)
{
    struct Case {
        int width;
        QPoint web;   // the Web tab's top-left
        QPoint first; // the Info tab's top-left
        int contentTop;
    };
    const Case cases[] = {
        {318, {258, 2}, {10, 2}, 32},                                 // one row just fits
        {317, {10, 24}, {10, 2}, 54},                                 // Web moves down
        {300, {10, 24}, {10, 2}, 54},   {70, {10, 90}, {10, 2}, 120}, // one tab a row
        {69, {10, 112}, {10, 24}, 142},                               // even the first tab moves down
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The height is 400, the page is Info and there are no page buttons.
        const InfoPaneLayout layout = InfoPaneLayout::compute(c.width, 400, PageInfo, 0);
        EXPECT_EQ(layout.tabs[PageWeb].topLeft(), c.web);
        EXPECT_EQ(layout.tabs[PageInfo].topLeft(), c.first);
        EXPECT_EQ(layout.tabs[PageWeb].size(), QSize(60, 20));
        EXPECT_EQ(layout.content.top(), c.contentTop);
        EXPECT_EQ(layout.lineY, c.web.y() + 24);
        // With no page buttons the text area is the whole content rect.
        EXPECT_EQ(layout.textArea, layout.content);
    }
}

TEST(InfoPaneLayout, PutsThePageButtonsInAColumnRightOfTheFrame)
{
    // For Lyrics at 400 by 300 with five buttons, the content is cut to a right edge of 300 and a
    // bottom of 290. That leaves a column from x 305 for the 80-wide buttons.
    const InfoPaneLayout lyrics = InfoPaneLayout::compute(400, 300, PageLyrics, 5);
    EXPECT_EQ(lyrics.content, QRect(10, 32, 290, 258)); // right edge 300, bottom 290
    ASSERT_EQ(lyrics.buttons.size(), 5u);
    // The buttons stack upward from the content's bottom, 24 per button, so the first starts at
    // 290 - 5 * 24 = 170 and the last at 266.
    EXPECT_EQ(lyrics.buttons.front(), QRect(305, 290 - 5 * 24, 80, 20));
    EXPECT_EQ(lyrics.buttons.back().top(), 290 - 24);
    // The child edit is inset 10 on each side of the content rect.
    EXPECT_EQ(lyrics.child, QRect(20, 42, 270, 238));
    // The text area sits in the button column, from the content top down to 4 above the first
    // button: 170 - 4 - 32 = 134 high.
    EXPECT_EQ(lyrics.textArea, QRect(310, 32, 80, 290 - 5 * 24 - 4 - 32)); // above the buttons

    const InfoPaneLayout picture = InfoPaneLayout::compute(400, 300, PagePicture, 5);
    EXPECT_TRUE(picture.child.isNull()) << "the picture is painted, no child";
    const InfoPaneLayout more = InfoPaneLayout::compute(400, 300, PageMore, 0);
    EXPECT_TRUE(more.buttons.empty());
    // Without buttons the content reaches to 10 from the right edge, and the list is inset 10, as
    // on the Lyrics page.
    EXPECT_EQ(more.content.right() + 1, 390);
    EXPECT_EQ(more.child, QRect(20, 42, 360, 238));
}

TEST(SelectionSummary, SizeAndDurationTexts)
{
    struct Case {
        const char *name;
        std::vector<SelectionSummary::Facts> files;
        const char *size;
        const char *duration;
    };
    // Sizes add up in bytes. Totals under 1024 show as B, then as truncated Kb (2047 is 1 Kb;
    // 3,072,000 is 3,000 Kb), and large totals as Mb of 1024 * 1000 bytes with one decimal:
    // 12,000,000 / 1,024,000 = 11.7. Durations add up in seconds and show as minutes and seconds
    // with no hour field, so 7200 s is 120:00. In the last case, the file of 0 s adds " +" to the
    // total.
    const Case cases[] = {
        {"two of 1,536,000", {{1536000, 10}, {1536000, 20}}, "3,000 Kb", "00:30"},
        {"12,000,000", {{12000000, 60}, {0, 60}}, "11.7 Mb", "02:00"},
        {"2047", {{2047, 1}, {0, 1}}, "1 Kb", "00:02"},
        {"1023", {{1023, 1}, {0, 1}}, "1023 B", "00:02"},
        // Past 4 GiB: a 32-bit sum would wrap to a few hundred megabytes.
        {"over 4 GiB", {{4000000000u, 3600}, {4000000000u, 3600}}, "7812.5 Mb", "120:00"},
        {"59+61+0", {{1, 59}, {1, 61}, {1, 0}}, "3 B", "02:00 +"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = SelectionSummary::severalText(c.files);
        EXPECT_EQ(text, QStringLiteral("%1 files selected\nTotal Size: %2\nTotal Duration: %3\n")
                            .arg(c.files.size())
                            .arg(QString::fromLatin1(c.size), QString::fromLatin1(c.duration)));
    }
    EXPECT_EQ(SelectionSummary::emptyText(true), QStringLiteral("No editable files selected"));
    EXPECT_TRUE(SelectionSummary::emptyText(false).startsWith(QStringLiteral("Playlist is empty.\r\n\r\n")));
}

// A text without its white space: the pane wraps long lines, anywhere in a long word.
QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Rows of the table with the given support, for checks that follow the table rather than a
// hard-coded row.
int firstExtendedRow(const std::function<bool(int row)> &matches)
{
    // Walks the rows in display order through g_FieldIndexByOrder and returns the first extended
    // row that matches, or -1 when none does. Callers assert the result is above 0.
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        if (g_Fields[row].IsExtended && matches(row))
            return row;
    }
    return -1;
}

bool isFileInfoOrSpecial(int row)
{
    // True for rows whose category is entry 1 or entry 9 of g_FieldCategories; the tests keep
    // these out of the per-tag-kind checks.
    return g_Fields[row].Category == g_FieldCategories[1] || g_Fields[row].Category == g_FieldCategories[9];
}

const MoreListItem *find(const std::vector<MoreListItem> &items, int row)
{
    // A linear search by attribute; returns nullptr when the row is not listed.
    for (const MoreListItem &item : items)
        if (item.attribute == row)
            return &item;
    return nullptr;
}

TEST(MoreList, MarksWhatSomeSelectedFilesCannotHold)
{
    // Three rows are picked from the table itself: one only ID3v2 holds, one both ID3v2 and Xiph
    // hold, and one neither holds, which the table may lack.
    const int id3Only = firstExtendedRow([](int row) {
        return !isFileInfoOrSpecial(row) && FieldSupportedByTagKind(row, TagKindId3v2) &&
               !FieldSupportedByTagKind(row, TagKindXiph);
    });
    const int both = firstExtendedRow([](int row) {
        return !isFileInfoOrSpecial(row) && FieldSupportedByTagKind(row, TagKindId3v2) &&
               FieldSupportedByTagKind(row, TagKindXiph);
    });
    const int neither = firstExtendedRow([](int row) {
        return !FieldSupportedByTagKind(row, TagKindId3v2) && !FieldSupportedByTagKind(row, TagKindXiph);
    });
    // A row in those two categories is expected to be listed but unmarked, both for MP3 with FLAC
    // and with the tagless file.
    const int fileInfo = firstExtendedRow(isFileInfoOrSpecial);
    ASSERT_GT(id3Only, 0);
    ASSERT_GT(both, 0);
    ASSERT_GT(fileInfo, 0);

    // Tag kinds are OR-ed bits: here an MP3 and a FLAC together, with no tagless file.
    const std::vector<MoreListItem> mp3AndFlac = BuildMoreList(TagKindId3v2 | TagKindXiph, false);
    ASSERT_TRUE(find(mp3AndFlac, id3Only));
    EXPECT_TRUE(find(mp3AndFlac, id3Only)->someUnsupported);
    ASSERT_TRUE(find(mp3AndFlac, both));
    EXPECT_FALSE(find(mp3AndFlac, both)->someUnsupported);
    ASSERT_TRUE(find(mp3AndFlac, fileInfo));
    EXPECT_FALSE(find(mp3AndFlac, fileInfo)->someUnsupported);
    // A row neither kind holds is left out of the list altogether.
    if (neither > 0) {
        EXPECT_FALSE(find(mp3AndFlac, neither));
    }
    // Display order is kept.
    for (size_t i = 1; i < mp3AndFlac.size(); ++i)
        EXPECT_LT(g_Fields[mp3AndFlac[i - 1].attribute].DisplayOrder,
                  g_Fields[mp3AndFlac[i].attribute].DisplayOrder);

    // A file with no tag of its own keeps every attribute for the session: it counts as one
    // kind that holds them all, so it marks only what the MP3 cannot hold, not every row.
    const std::vector<MoreListItem> mp3AndVirtual = BuildMoreList(TagKindId3v2, true);
    ASSERT_TRUE(find(mp3AndVirtual, id3Only));
    EXPECT_FALSE(find(mp3AndVirtual, id3Only)->someUnsupported);
    ASSERT_TRUE(find(mp3AndVirtual, fileInfo));
    EXPECT_FALSE(find(mp3AndVirtual, fileInfo)->someUnsupported);
    if (neither > 0) {
        ASSERT_TRUE(find(mp3AndVirtual, neither));
        // With the tagless file present, the row neither kind holds is listed but marked, because
        // the MP3 cannot hold it.
        EXPECT_TRUE(find(mp3AndVirtual, neither)->someUnsupported);
    }
    size_t marked = 0;
    for (const MoreListItem &item : mp3AndVirtual)
        marked += item.someUnsupported ? 1 : 0;
    // Not every row is marked, which counting the tagless file as one kind makes possible.
    EXPECT_LT(marked, mp3AndVirtual.size());
    // With only tagless files selected, nothing is marked.
    const std::vector<MoreListItem> virtualOnly = BuildMoreList(0, true);
    ASSERT_FALSE(virtualOnly.empty());
    for (const MoreListItem &item : virtualOnly)
        EXPECT_FALSE(item.someUnsupported) << g_Fields[item.attribute].Name;
}

TEST(MoreList, ValuesNotYetReadAreBlankAndCannotBeEdited)
{
    // The model asks its hooks for the row's text, for whether the value is known, and for where
    // to send a new value.
    MoreListModel model;
    bool known = false;
    QStringList set;
    model.setRowText([](int) { return QStringLiteral("<keyword>"); });
    model.setSetValue([&](int, const QString &text) { set.append(text); });
    model.setValueKnown([&](int) { return known; });
    model.setItems({{FieldComment + 0, false}});
    const QModelIndex value = model.index(0, 1);
    // An unknown value shows blank rather than the hook's text and cannot be edited. setData
    // refuses even a blank, so no empty value reaches the files.
    EXPECT_EQ(model.data(value, Qt::DisplayRole).toString(), QString());
    EXPECT_FALSE(model.flags(value) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(value, QString(), Qt::EditRole))
        << "a blank must never be written over the files";
    known = true;
    EXPECT_TRUE(model.flags(value) & Qt::ItemIsEditable);
    // Once the value is known, setting the text the row already shows is refused and nothing is
    // passed on; only a different text reaches setSetValue.
    EXPECT_FALSE(model.setData(value, QStringLiteral("<keyword>"), Qt::EditRole)) << "unchanged: nothing set";
    EXPECT_TRUE(model.setData(value, QStringLiteral("new"), Qt::EditRole));
    EXPECT_EQ(set, QStringList{QStringLiteral("new")});
}

TEST(MoreList, ModelReadsTheEditorsTextAndHandsEditsOn)
{
    MoreListModel model;
    int asked = 0;
    std::vector<std::pair<int, QString>> set;
    model.setRowText([&](int attribute) {
        ++asked;
        return QStringLiteral("text %1").arg(attribute);
    });
    model.setSetValue([&](int attribute, const QString &text) { set.emplace_back(attribute, text); });
    // Row 1, attribute 40, is marked as not held by some file; row 0, attribute 30, is not.
    model.setItems({{30, false}, {40, true}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(),
              QString::fromLatin1(g_Fields[40].Name));
    // UserRole carries the mark as 1. MarkTipRole gives the hint text only for the marked row and
    // an invalid QVariant for the other.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::UserRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(1, 0), MoreListModel::MarkTipRole).toString(),
              QString::fromLatin1(g_Fields[40].Name) +
                  QStringLiteral(" is not supported in some of the selected files"));
    EXPECT_FALSE(model.data(model.index(0, 0), MoreListModel::MarkTipRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("text 30"));
    // Only the one value shown so far was asked for; names come from g_Fields, not from the hook.
    EXPECT_EQ(asked, 1);
    // Names in column 0 cannot be edited; values in column 1 can.
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
    model.setSeveralFiles(true);
    // With several files selected, the value text is drawn in grey 200, 200, 200; with one file no
    // foreground is set.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(200, 200, 200));

    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Qt::EditRole))
        << "names are not edited";
    // Edits pass on as typed, here a field expression, together with the row's attribute.
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("%artist%"), Qt::EditRole));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], std::make_pair(40, QStringLiteral("%artist%")));
    EXPECT_EQ(model.rowOf(40), 1);
    // rowOf gives -1 for an attribute that is not listed.
    EXPECT_EQ(model.rowOf(41), -1);
}

TEST(InfoPaneState, SwitchesPagesAndLatchesMissingImaging)
{
    InfoPaneState state;
    int asked = 0;
    std::vector<int> reported;
    // imagingUsable answers false and counts its calls; reportError records the ids.
    state.imagingUsable = [&] {
        ++asked;
        return false;
    };
    state.reportError = [&](int id) { reported.push_back(id); };

    EXPECT_EQ(state.page(), PageInfo);
    // The current tab is shown as a disabled, pressed button, and its other flags are the plain
    // button style.
    EXPECT_TRUE(state.button(PageInfo).has(PaneButton::RF_DISABLED)) << "the current tab is down";
    EXPECT_EQ(state.button(PageInfo).flags & ~uint32_t(PaneButton::RF_DISABLED), InfoPaneState::kButtonStyle);
    // Button 16 has an arrow and its own label, and button 2 carries prompt id 132.
    EXPECT_TRUE(state.button(16).has(PaneButton::RF_ARROW));
    EXPECT_EQ(state.button(16).label, QStringLiteral("Online Info"));
    EXPECT_EQ(state.button(2).promptId, 132u);
    // Switching to the page already shown returns Same.
    EXPECT_EQ(state.switchTo(PageInfo), InfoPaneState::Switch::Same);

    EXPECT_EQ(state.switchTo(PageMore), InfoPaneState::Switch::Switched);
    EXPECT_FALSE(state.button(PageInfo).has(PaneButton::RF_DISABLED));
    EXPECT_TRUE(state.button(PageMore).has(PaneButton::RF_DISABLED));

    // With imaging unusable, the Picture page is refused. The check runs once, error 217 is
    // reported once, and the Picture tab stays disabled even after other switches.
    EXPECT_EQ(state.switchTo(PagePicture), InfoPaneState::Switch::Refused);
    EXPECT_EQ(state.switchTo(PagePicture), InfoPaneState::Switch::Refused);
    EXPECT_EQ(state.page(), PageMore);
    EXPECT_EQ(reported, std::vector<int>{217}) << "reported once a run";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(state.button(PagePicture).has(PaneButton::RF_DISABLED));
    EXPECT_EQ(state.switchTo(PageLyrics), InfoPaneState::Switch::Switched);
    EXPECT_TRUE(state.button(PagePicture).has(PaneButton::RF_DISABLED)) << "stays down for the run";
}

TEST(InfoPaneState, HitTestsTabsAndOnlyTheCurrentPagesButtons)
{
    InfoPaneState state;
    const InfoPaneLayout layout = InfoPaneLayout::compute(400, 300, PageLyrics, 5);
    // The tabs take their rects from the layout, and buttons 6 to 10 take theirs from the Lyrics
    // page's button column.
    for (int i = PageInfo; i <= PageWeb; ++i)
        state.button(i).rect = layout.tabs[size_t(i)];
    for (int i = 0; i < 5; ++i)
        state.button(6 + i).rect = layout.buttons[size_t(i)];
    // Tabs hit on any page, but a page button hits only while its page is shown. 0 means no hit,
    // as at (2, 2) above the tabs.
    EXPECT_EQ(state.hitTest(layout.tabs[PageMore].center()), PageMore);
    EXPECT_EQ(state.hitTest(layout.buttons[1].center()), 0) << "Info shows no lyrics buttons";
    ASSERT_EQ(state.switchTo(PageLyrics), InfoPaneState::Switch::Switched);
    EXPECT_EQ(state.hitTest(layout.buttons[1].center()), 7);
    EXPECT_EQ(state.hitTest(QPoint(2, 2)), 0);
}

// The pane beside a real editor over files listed from a folder.
class InfoPaneWidgetTest : public FileListTest {
protected:
    InfoPaneWidgetTest()
    {
        // The shared queue thread is registered as the actions service, and told the panes are
        // ready, before any editor is made; the destructor unregisters it.
        CQueueThread &queue = CQueueThread::instance();
        queue.registerAsActions();
        queue.SetPanesReady();
        m_editor = std::make_unique<CViewEdit>(m_root);
        // The pane fills the 400 by 320 window through a box layout, and the pane layout numbers
        // follow its size.
        m_window.resize(400, 320);
        auto *box = new QVBoxLayout(&m_window);
        // The pane holds a reference to the editor, so it must be deleted before the editor.
        m_pane = new CViewDyn(*m_editor, &m_window);
        box->addWidget(m_pane);
        // The pane asks the file list whether it has rows, and the editor's refresh calls go
        // straight to the pane.
        m_pane->hooks().listHasItems = [this] { return list().fileModel().rowCount() > 0; };
        m_editor->hooks().refreshInfoPane = [this](uint8_t bits) { m_pane->UpdateSelectionInfo(bits); };
        // The main window's Delete: files to the trash.
        m_trash = new QAction(&m_window);
        m_trash->setShortcut(QKeySequence(Qt::Key_Delete));
        m_window.addAction(m_trash);
        // Counts the Delete presses that reach the main window's action.
        QObject::connect(m_trash, &QAction::triggered, [this] { ++m_trashed; });
        m_window.show();
        // The window must be exposed before the mouse and paint checks.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    ~InfoPaneWidgetTest() override
    {
        // Dropping the selection and waiting for the queue lets queued work finish before the pane
        // and the editor go.
        list().SelectOnly(-1);
        waitForIdleQueue(CQueueThread::instance(), 10s);
        delete m_pane;
        m_editor.reset();
        // The actions service is reset only if it is still this queue.
        if (MediaServices::actions() == &CQueueThread::instance())
            MediaServices::setActions(nullptr);
    }

    void openAll(const std::vector<std::pair<QString, QString>> &files)
    {
        // Makes each named file from its fixture, opens the folder, waits for the list's reads,
        // selects every file and checks that all are selected.
        makeFiles(files);
        ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
        ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
        list().SelectAll(false);
        ASSERT_EQ(m_editor->selection().count(), int(files.size()));
    }

    // The pane's children, found as a user's tools find them.
    QTableView *moreList() const { return m_pane->findChild<QTableView *>(QStringLiteral("MoreList")); }
    const MoreListModel &moreModel() const
    {
        return *qobject_cast<const MoreListModel *>(moreList()->model());
    }
    QPlainTextEdit *lyricsEdit() const
    {
        return m_pane->findChild<QPlainTextEdit *>(QStringLiteral("LyricsEdit"));
    }
    // The Lyrics page reads a file's lyrics on a worker when they are not in memory; the edit
    // takes typing once they are in.
    bool lyricsIn() const
    {
        // The edit stays read-only while the lyrics are being read; the wait is five seconds at
        // most.
        return QTest::qWaitFor([this] { return !lyricsEdit()->isReadOnly(); }, 5000);
    }

    // Where the pane puts tabs, buttons and children for `page` at its size.
    InfoPaneLayout layoutOf(int page) const { return InfoPaneProbe::layoutOf(*m_pane, page); }
    QRect buttonRect(int page, int button) const { return InfoPaneProbe::buttonRect(*m_pane, page, button); }
    bool offersClick(int page, int button) { return InfoPaneProbe::offersClick(*m_pane, page, button); }
    int shownPage() { return InfoPaneProbe::shownPage(*m_pane); }
    // The pane's text (the summary, or what the page last did) as painted in its text area,
    // the lines it was wrapped into joined by spaces.
    QString paneText(int page) const
    {
        // The lines painted into the page's text area, found through the recorded painting.
        return paintedBy(*m_pane).linesIn(layoutOf(page).textArea).join(QLatin1Char(' '));
    }
    // The pictures drawn on the Picture page, each as the size of what was drawn from it.
    std::vector<QSize> shownPictures() const
    {
        std::vector<QSize> sizes;
        for (const Painted::Image &image : paintedBy(*m_pane).images)
            if (QRectF(layoutOf(PagePicture).content).contains(image.target))
                sizes.push_back(image.source);
        return sizes;
    }

    QWidget m_window;
    std::unique_ptr<CViewEdit> m_editor;
    CViewDyn *m_pane = nullptr;
    QAction *m_trash = nullptr;
    int m_trashed = 0;
};

TEST_F(InfoPaneWidgetTest, SummarisesAndListsTheSelection)
{
    // With no files, the Info page shows the empty-playlist text.
    m_pane->UpdateSelectionInfo(true);
    EXPECT_EQ(squeezed(paneText(PageInfo)), squeezed(SelectionSummary::emptyText(false)));
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.flac"), QStringLiteral("tagged.flac")}});
    m_pane->UpdateSelectionInfo(true);
    EXPECT_TRUE(paneText(PageInfo).startsWith(QStringLiteral("2 files selected Total Size: ")))
        << paneText(PageInfo).toStdString();

    // The same page again refreshes nothing: the text stays as it was, even if stale.
    list().SelectOnly(0);
    ASSERT_EQ(m_editor->selection().count(), 1);
    // ShowPage on the page already shown redraws nothing, so the two-file summary stays until
    // UpdateSelectionInfo, which then shows the one file's tooltip text.
    m_pane->ShowPage(PageInfo);
    EXPECT_TRUE(paneText(PageInfo).startsWith(QStringLiteral("2 files")));
    m_pane->UpdateSelectionInfo(true);
    EXPECT_EQ(squeezed(paneText(PageInfo)),
              squeezed(m_editor->selection().GetFirstSelected()->GetTooltipText()));

    list().SelectAll(false);
    m_pane->ShowPage(PageMore);
    EXPECT_EQ(shownPage(), PageMore);
    EXPECT_TRUE(moreList()->isVisible());
    // The list the pane builds matches BuildMoreList for one MP3 and one FLAC with no tagless
    // file.
    EXPECT_EQ(moreModel().items(), BuildMoreList(TagKindId3v2 | TagKindXiph, false));
    const int id3Only =
        moreModel().items().end() != std::find_if(moreModel().items().begin(), moreModel().items().end(),
                                                  [](const MoreListItem &i) { return i.someUnsupported; });
    EXPECT_TRUE(id3Only) << "MP3 with FLAC marks the rows only one of them holds";

    // The mark's hint follows the pointer over the mark only.
    const std::vector<MoreListItem> &items = moreModel().items();
    const auto marked =
        std::find_if(items.begin(), items.end(), [](const MoreListItem &i) { return i.someUnsupported; });
    ASSERT_NE(marked, items.end());
    const QModelIndex index = moreModel().index(int(marked - items.begin()), 0);
    moreList()->scrollTo(index);
    const QRect cell = moreList()->visualRect(index);
    // The pane's tracking tooltip takes its cursor from the test's variable and uses short delays,
    // so its show and hide can be checked without a real pointer.
    auto *tip = m_pane->findChild<MiscMFC::CToolTipCtrlTracking *>();
    ASSERT_TRUE(tip);
    QWidget *viewport = moreList()->viewport();
    QPoint cursor;
    tip->setCursorSource([&] { return viewport->mapToGlobal(cursor); });
    tip->setDelays({10, 2, 10000});
    // 3 pixels into the name cell, on the mark, shows the hint; 40 pixels in hides it.
    cursor = cell.topLeft() + QPoint(3, cell.height() / 2);
    QTest::mouseMove(viewport, cursor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 2000));
    cursor = cell.topLeft() + QPoint(40, cell.height() / 2);
    QTest::mouseMove(viewport, cursor);
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(InfoPaneWidgetTest, TabsSwitchPagesAndShowTheirHints)
{
    QStringList hints;
    // Status hints are collected in a list, and the last one is checked.
    m_pane->hooks().statusText = [&](const QString &text) { hints.append(text); };
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    // buttonRect is asked for the page shown at the time of the click.
    QTest::mouseClick(m_pane, Qt::LeftButton, {}, buttonRect(PageInfo, PageMore).center());
    EXPECT_EQ(shownPage(), PageMore);
    EXPECT_TRUE(moreList()->isVisible());
    // Hovering the current tab gives the current page's hint, here the More page's.
    QTest::mouseMove(m_pane, buttonRect(PageInfo, PageInfo).center());
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_EQ(hints.back(),
              QStringLiteral("Click row to edit attribute. Right-click attribute for more options."))
        << "the current page's hint";

    // The Lyrics tab shows the edit and hides the More list.
    QTest::mouseClick(m_pane, Qt::LeftButton, {}, buttonRect(PageInfo, PageLyrics).center());
    ASSERT_EQ(shownPage(), PageLyrics);
    EXPECT_FALSE(moreList()->isVisible());
    EXPECT_TRUE(lyricsEdit()->isVisible());
    // Page 3 makes room for its column of five buttons on the right, the edit left of it.
    const QRectF column(m_pane->width() - 100, 0, 100, m_pane->height());
    const QStringList right = paintedBy(*m_pane).linesIn(column);
    ASSERT_GE(right.size(), 5);
    EXPECT_EQ(right.mid(right.size() - 5),
              (QStringList{QStringLiteral("Download"), QStringLiteral("Set"), QStringLiteral("Remove"),
                           QStringLiteral("Revert"), QStringLiteral("Export...")}));
    // The edit fills the layout's child rect, left of that strip.
    EXPECT_EQ(lyricsEdit()->geometry(), layoutOf(PageLyrics).child);
    EXPECT_LT(lyricsEdit()->geometry().right(), column.left());
    // A click on the current (down) tab does nothing.
    QTest::mouseClick(m_pane, Qt::LeftButton, {}, buttonRect(PageLyrics, PageLyrics).center());
    EXPECT_EQ(shownPage(), PageLyrics);
    QTest::mouseClick(m_pane, Qt::LeftButton, {}, buttonRect(PageLyrics, PageInfo).center());
    EXPECT_EQ(shownPage(), PageInfo);
    // Back on Info, the one selected file's tooltip text is shown.
    EXPECT_EQ(squeezed(paneText(PageInfo)),
              squeezed(m_editor->selection().GetFirstSelected()->GetTooltipText()));
}

TEST_F(InfoPaneWidgetTest, EditsAnAttributeOfEverySelectedFileInPlace)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.mp3"), QStringLiteral("tagged.mp3")}});
    m_pane->ShowPage(PageMore);
    // The first writable extended row an MP3 holds that is neither file info nor special.
    const int attribute = firstExtendedRow([](int row) {
        return g_Fields[row].IsWritable && !isFileInfoOrSpecial(row) &&
               FieldSupportedByTagKind(row, TagKindId3v2);
    });
    ASSERT_GT(attribute, 0);
    // ShowField opens the More page's editor on that row, but only after each selected file's
    // value has been read.
    m_pane->ShowField(attribute);
    // The edit opens once every selected file's value is in memory (read off the UI thread).
    QLineEdit *edit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (edit = moreList()->findChild<QLineEdit *>(QStringLiteral("MoreEdit"))) != nullptr; },
        5000))
        << "ShowField opens the value for editing";
    edit->setText(QStringLiteral("Shared"));
    // Enter commits once the view has run its queued close of the editor.
    QTest::keyClick(edit, Qt::Key_Return);
    // The queued close of the editor runs here; the value then reaches both files and the model's
    // display.
    QCoreApplication::processEvents();
    for (CMediaFile *file : m_editor->selection().files())
        EXPECT_EQ(file->GetField(attribute), QStringLiteral("Shared"));
    const int row = moreModel().rowOf(attribute);
    EXPECT_EQ(moreModel().data(moreModel().index(row, 1), Qt::DisplayRole).toString(),
              QStringLiteral("Shared"));
}

TEST_F(InfoPaneWidgetTest, DeleteStaysInTheLyricsEdit)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    // Without the pane's editors focused, Delete is the main window's: the control case.
    m_pane->setFocusPolicy(Qt::StrongFocus);
    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_Delete);
    ASSERT_EQ(m_trashed, 1);

    // ShowField on the lyrics field switches to the Lyrics page.
    m_pane->ShowField(FieldLyrics);
    ASSERT_EQ(shownPage(), PageLyrics);
    QPlainTextEdit *edit = lyricsEdit();
    ASSERT_TRUE(edit->isVisible());
    edit->setPlainText(QStringLiteral("abc"));
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(0);
    edit->setTextCursor(cursor);
    // Delete at position 0 removes the first character in the edit and does not reach the window's
    // action.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("bc"));
    EXPECT_EQ(m_trashed, 1) << "Delete in the lyrics must never trash files";
}

// What TagLib itself finds as the file's picture: MIME type and decoded size.
std::pair<QString, QSize> tagLibPicture(const QString &path)
{
    // encodeName turns the path into the local 8-bit file name TagLib opens.
    const QByteArray name = QFile::encodeName(path);
    QByteArray data;
    QString mime;
    // A FLAC file is read through its picture list; anything else is read as an MPEG file's first
    // ID3v2 APIC frame. With no picture, both the MIME type and the size come back empty.
    if (path.endsWith(QLatin1String(".flac"))) {
        TagLib::FLAC::File file(name.constData());
        const TagLib::List<TagLib::FLAC::Picture *> pictures = file.pictureList();
        if (pictures.isEmpty())
            return {};
        data = QByteArray(pictures.front()->data().data(), int(pictures.front()->data().size()));
        mime = QString::fromStdString(pictures.front()->mimeType().to8Bit());
    } else {
        TagLib::MPEG::File file(name.constData());
        if (!file.ID3v2Tag() || file.ID3v2Tag()->frameListMap()["APIC"].isEmpty())
            return {};
        auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(
            file.ID3v2Tag()->frameListMap()["APIC"].front());
        data = QByteArray(frame->picture().data(), int(frame->picture().size()));
        mime = QString::fromStdString(frame->mimeType().to8Bit());
    }
    // The size comes from decoding the stored bytes, so it is the pixel size of the picture as
    // written.
    return {mime, QImage::fromData(data).size()};
}

QString tagLibLyrics(const QString &path)
{
    // Returns the text of the first ID3v2 USLT frame of an MPEG file, or an empty string when
    // there is none.
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.ID3v2Tag() || file.ID3v2Tag()->frameListMap()["USLT"].isEmpty())
        return {};
    auto *frame = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(
        file.ID3v2Tag()->frameListMap()["USLT"].front());
    return QString::fromStdWString(frame->text().toWString());
}

class InfoPanePagesTest : public InfoPaneWidgetTest {
protected:
    InfoPanePagesTest()
    {
        // Every question's text is recorded and answered with m_answer, and reported error ids are
        // recorded.
        m_pane->hooks().ask = [this](QMessageBox::Icon, const QString &, const QString &text,
                                     QMessageBox::StandardButtons) {
            m_questions.append(text);
            return m_answer;
        };
        m_pane->hooks().reportError = [this](int id) { m_errors.push_back(id); };
    }

    // Focus as a click would give it: the window is active, so focus events are real.
    bool focusLyrics()
    {
        // Without an active window no real focus events arrive; a false return makes the calling
        // test skip.
        QApplication::setActiveWindow(&m_window);
        lyricsEdit()->setFocus();
        return QTest::qWaitFor([this] { return lyricsEdit()->hasFocus(); }, 1000);
    }
    void leaveLyrics()
    {
        // Giving the pane focus takes it from the lyrics edit, which counts as leaving it;
        // processEvents delivers the focus change.
        m_pane->setFocusPolicy(Qt::StrongFocus);
        m_pane->setFocus();
        QCoreApplication::processEvents();
    }
    // The editor refreshes the pane a moment (its info timer) after the selection or a file
    // changes, and a full refresh clears the status line. A slow run (ThreadSanitizer) met that
    // refresh in the middle of a check; these tests deliver it before they act.
    void openAll(const std::vector<std::pair<QString, QString>> &files)
    {
        InfoPaneWidgetTest::openAll(files);
        // A full refresh now, so that a later timed refresh does not clear the status line in the
        // middle of a check.
        m_editor->RefreshInfoPane(true, 0);
    }
    void save(const std::vector<CMediaFile *> &files)
    {
        // Waits for queued work, saves each file with true, then refreshes the pane; a failed save
        // stops the test.
        ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
        for (CMediaFile *file : files)
            ASSERT_TRUE(file->SaveChanges(true)) << file->GetFilePath().toStdString();
        m_editor->RefreshInfoPane(true, 0);
    }

    QStringList m_questions;
    // Questions are answered Yes unless a test sets otherwise.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    std::vector<int> m_errors;
};

TEST_F(InfoPanePagesTest, TypedLyricsGoToTheFileOnLeaving)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    m_pane->ShowPage(PageLyrics);
    // The test waits until the lyrics are in before typing, since the edit is read-only until
    // then.
    ASSERT_TRUE(lyricsIn());
    if (!focusLyrics())
        GTEST_SKIP() << "no keyboard focus on this platform";
    QTest::keyClicks(lyricsEdit(), QStringLiteral("first line"));
    // Button 7 (Set) becomes clickable once the text has changed.
    EXPECT_TRUE(offersClick(PageLyrics, 7)) << "typing makes Set clickable";
    leaveLyrics();
    // Leaving the edit sets the typed text on the file, and the status line says Updated; TagLib
    // finds the text in the tag only after the save.
    EXPECT_EQ(paneText(PageLyrics), QStringLiteral("Updated"));
    save({file});
    EXPECT_TRUE(tagLibLyrics(file->GetFilePath()).startsWith(QStringLiteral("first line")))
        << tagLibLyrics(file->GetFilePath()).toStdString();
}

// Lyrics not yet in memory are read from the file on a worker (a save may hold the file for
// seconds): the page says so and takes no typing that the file's lyrics would replace. What is
// set meanwhile (a lookup, another pane) is what the page shows once the read is in.
TEST_F(InfoPanePagesTest, LyricsNotInMemoryAreReadAsideAndAValueSetMeanwhileStays)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    // The list's read does not load lyrics, so the page must read them itself.
    ASSERT_FALSE(file->IsFieldKnown(FieldLyrics)) << "the list's read kept the lyrics";
    m_pane->ShowPage(PageLyrics);
    // The read comes back through the event loop, so after this.
    ASSERT_TRUE(file->SetField(FieldLyrics, QStringLiteral("set meanwhile")));
    // While the read is out, the status says so and the edit takes no typing.
    EXPECT_EQ(paneText(PageLyrics), QStringLiteral("Reading lyrics..."));
    EXPECT_TRUE(lyricsEdit()->isReadOnly());
    ASSERT_TRUE(lyricsIn());
    // The value set meanwhile wins over what the read found.
    EXPECT_EQ(lyricsEdit()->toPlainText(), QStringLiteral("set meanwhile"));
    EXPECT_NE(paneText(PageLyrics), QStringLiteral("Reading lyrics..."));
    // Button 8 is offered once the lyrics are in.
    EXPECT_TRUE(offersClick(PageLyrics, 8));
}

TEST_F(InfoPanePagesTest, FocusInAndOutWithoutTypingLeavesTheFileClean)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    // Lyrics are stored once with LF and once with CR LF, and saved each time so the file starts
    // unmodified.
    for (const QString &stored : {QStringLiteral("one\ntwo"), QStringLiteral("one\r\ntwo\r\n")}) {
        SCOPED_TRACE(stored.contains(QLatin1Char('\r')) ? "CR LF" : "LF");
        ASSERT_TRUE(file->SetField(FieldLyrics, stored));
        save({file});
        ASSERT_FALSE(file->HasFlag(CMediaFile::FlagModified));
        m_pane->ShowPage(PageInfo);
        m_pane->ShowPage(PageLyrics);
        // The edit always shows line feeds only.
        EXPECT_EQ(lyricsEdit()->toPlainText(), QString(stored).remove(QLatin1Char('\r')));
        if (!focusLyrics())
            GTEST_SKIP() << "no keyboard focus on this platform";
        // Focus moves in and out without typing. The status still says Updated, yet the file is
        // not marked modified, and its field keeps the stored line ends.
        leaveLyrics();
        EXPECT_EQ(paneText(PageLyrics), QStringLiteral("Updated"));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified)); // no row waits to be written
        EXPECT_EQ(file->GetField(FieldLyrics), stored);
    }
}

TEST_F(InfoPanePagesTest, SelectAllWhileTypingWritesOnlyTheFileShown)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.mp3"), QStringLiteral("tagged.mp3")}});
    // Typing starts with only file 0 selected.
    list().SelectOnly(0);
    CMediaFile *shown = m_editor->selection().GetFirstSelected();
    m_pane->ShowPage(PageLyrics);
    ASSERT_TRUE(lyricsIn());
    if (!focusLyrics())
        GTEST_SKIP() << "no keyboard focus on this platform";
    QTest::keyClicks(lyricsEdit(), QStringLiteral("mine"));
    // Selecting both files while the edit has focus brings a refresh, which must keep the edit and
    // its typing.
    list().SelectAll(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_editor->selection().count(), 2);
    EXPECT_TRUE(lyricsEdit()->hasFocus()) << "a passing refresh keeps the edit";
    leaveLyrics();
    // On leaving, the text goes only to the file that was shown, and the other file's lyrics stay
    // unchanged.
    for (CMediaFile *file : m_editor->selection().files()) {
        if (file == shown)
            EXPECT_TRUE(file->GetField(FieldLyrics).startsWith(QStringLiteral("mine")));
        else
            EXPECT_FALSE(file->IsFieldChanged(FieldLyrics)) << "the other file keeps its own lyrics";
    }
}

TEST_F(InfoPanePagesTest, AttachesAPictureToEverySelectedFile)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("c.flac"), QStringLiteral("tagged.flac")}});
    // A 32 by 16 PNG saved in the test folder.
    QImage image(32, 16, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    const QString png = m_dir.path() + QStringLiteral("/cover.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    m_pane->ShowPage(PagePicture);
    ASSERT_EQ(shownPage(), PagePicture);

    // ImportPicture returns at once while the picture is made on a worker; isImporting stays true
    // until the worker hands it over.
    ASSERT_TRUE(m_pane->ImportPicture(png));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_pane->isImporting(); }, 10000));
    // The fixtures already hold pictures, so exactly one question comes before anything is
    // overwritten.
    ASSERT_EQ(m_questions.size(), 1) << "the fixtures hold pictures already";
    EXPECT_TRUE(m_questions[0].endsWith(QStringLiteral("Click No to skip files with pictures.")));
    EXPECT_EQ(paneText(PagePicture), QStringLiteral("Done"));
    const std::vector<CMediaFile *> files = m_editor->selection().files();
    save(files);
    for (CMediaFile *file : files) {
        SCOPED_TRACE(file->GetFilePath().toStdString());
        // After saving, TagLib finds a JPEG of the same 32 by 16 in both MP3s and the FLAC.
        EXPECT_EQ(tagLibPicture(file->GetFilePath()),
                  std::make_pair(QStringLiteral("image/jpeg"), QSize(32, 16)));
    }

    // The three files share the picture now: the page shows it, read off the UI thread.
    m_pane->UpdateSelectionInfo(true);
    // The pictures are read off the UI thread; with all three files holding the same bytes, a
    // single picture is drawn.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shownPictures().empty(); }, 5000));
    EXPECT_EQ(shownPictures(), std::vector<QSize>{QSize(32, 16)});
    // Button 13 (Export) is offered while a picture is shown.
    EXPECT_TRUE(offersClick(PagePicture, 13)) << "Export";

    // Something that is no picture attaches nothing.
    m_questions.clear();
    const QByteArray junk("not a picture");
    // Given bytes instead of a path, ImportPicture still starts, but the worker fails and the
    // question "Failed to read image" is asked.
    EXPECT_TRUE(m_pane->ImportPicture(QString(), &junk));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_pane->isImporting(); }, 10000));
    EXPECT_TRUE(m_questions.contains(QStringLiteral("Failed to read image")));
}

// Update pressed while a taken picture is still being read and made a JPEG on a worker: the save
// writes the file's other edits at once, and the picture too once the worker has handed it over,
// so the file is not left holding its old picture with the new one marked unsaved. The picture
// comes through a pipe, which holds the worker until the test writes into it.
TEST_F(InfoPanePagesTest, AnUpdateWhileAPictureIsMadeWritesThePictureOnceItIsTaken)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    const QString path = file->GetFilePath();
    const QString pipe = m_dir.path() + QStringLiteral("/cover.png");
    // A named pipe serves as the picture file: the worker's read blocks on it until the test
    // writes, which keeps the import running across the Update.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    m_pane->ShowPage(PagePicture);

    ASSERT_TRUE(m_pane->ImportPicture(pipe));
    // The import is still running, since nothing has been written to the pipe yet.
    ASSERT_TRUE(m_pane->isImporting());
    ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Typed meanwhile")));
    // Update during the import: once the queue is idle, the title typed before the Update must
    // already be in the file.
    m_editor->UpdateFiles();
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_EQ(TagLib::MPEG::File(QFile::encodeName(path).constData()).tag()->title().to8Bit(true),
              "Typed meanwhile")
        << "the Update did not save what was typed before it";

    QImage image(32, 16, QImage::Format_ARGB32);
    image.fill(QColor(30, 200, 30));
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    {
        // Leaving this scope closes the writer, which ends the data the worker reads.
        QFile writer(pipe); // opens once the worker reads
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        ASSERT_EQ(writer.write(png), png.size());
    }
    // Once the worker hands the picture over, the queue writes it as well.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_pane->isImporting(); }, 10000));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    EXPECT_EQ(tagLibPicture(path), std::make_pair(QStringLiteral("image/jpeg"), QSize(32, 16)))
        << "the picture taken before the Update is not in the file";
    // The file is no longer marked modified, so nothing was left unsaved.
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified)) << "the picture was left unsaved";
}

TEST_F(InfoPanePagesTest, RemoveAsksFirst)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.flac"), QStringLiteral("tagged.flac")}});
    m_pane->ShowPage(PagePicture);
    // Button 15 (Remove) is offered while the files hold pictures.
    ASSERT_TRUE(offersClick(PagePicture, 15));
    m_answer = QMessageBox::No;
    // Answering No leaves every file's picture flag set.
    m_pane->ClickButton(15);
    ASSERT_EQ(m_questions, QStringList{QStringLiteral("Current picture(s) will be lost. Continue?")});
    const std::vector<CMediaFile *> files = m_editor->selection().files();
    for (CMediaFile *file : files)
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    m_answer = QMessageBox::Yes;
    // Answering Yes removes the pictures. After saving, TagLib finds none, and Remove is no longer
    // offered.
    m_pane->ClickButton(15);
    save(files);
    for (CMediaFile *file : files)
        EXPECT_EQ(tagLibPicture(file->GetFilePath()).second, QSize()) << file->GetFilePath().toStdString();
    EXPECT_FALSE(offersClick(PagePicture, 15));
}

// A cover too large to show is said to be there, on the page where the picture would be, and
// Remove takes it out of the file.
TEST_F(InfoPanePagesTest, ACoverTooLargeToShowIsSaidToBeThereAndRemoveTakesIt)
{
    // mkvmerge builds and lists the Matroska file; without it the test is skipped.
    if (!haveTools({"mkvmerge"}))
        GTEST_SKIP() << "mkvtoolnix is missing (scripts/setup installs it)";
    const QString path = m_dir.path() + QStringLiteral("/big.mkv");
    // A Matroska copy of the fixture that carries a cover too large to show.
    ASSERT_NO_FATAL_FAILURE(makeMatroskaWithLargeCover(path, fixturePath(QStringLiteral("tagged.mkv"))));
    ASSERT_TRUE(list().OpenFolder(m_dir.path(), false));
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), 10s));
    list().SelectAll(false);
    ASSERT_EQ(m_editor->selection().count(), 1);
    m_editor->RefreshInfoPane(true, 0);
    m_pane->ShowPage(PagePicture);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return paneText(PagePicture).contains(QLatin1String("too large to show")); }, 10000))
        << qPrintable(paneText(PagePicture));
    // The page gives the cover's size, 33 MB, and draws no picture.
    EXPECT_TRUE(paneText(PagePicture).contains(QLatin1String("33 MB"))) << qPrintable(paneText(PagePicture));
    EXPECT_TRUE(shownPictures().empty());
    ASSERT_TRUE(offersClick(PagePicture, 15));
    m_answer = QMessageBox::Yes;
    m_pane->ClickButton(15);
    save(m_editor->selection().files());
    // mkvmerge -J lists the file as JSON; after the removal, the cover's attachment name must be
    // gone from it.
    const ToolOutput listed = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    EXPECT_EQ(listed.exitCode, 0) << listed.out.constData();
    EXPECT_FALSE(listed.out.contains("cover.png")) << listed.out.constData();
    EXPECT_FALSE(offersClick(PagePicture, 15));
}

TEST_F(InfoPanePagesTest, LookupResultsFromWorkersReachThePaneOnItsThread)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    m_pane->ShowPage(PagePicture);
    // The file's picture is read off the UI thread, and its arrival refreshes the page: let it
    // come before the search.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shownPictures().empty(); }, 5000));
    std::vector<Presets::PPtr> queued;
    // The hook records each preset queued for the picture search.
    m_pane->hooks().queuePreset = [&](CMediaFile *, const Presets::PPtr &preset, bool) {
        queued.push_back(preset);
    };
    m_answer = QMessageBox::Yes;
    // An empty query gives each file its own search, so the one file gets one preset.
    m_pane->FindPicturesForSelection(QString());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(paneText(PagePicture), QStringLiteral("Searching.."));
    // Button 11 is not offered while the search runs.
    EXPECT_FALSE(offersClick(PagePicture, 11));
    for (bool found : {true, false, false}) {
        // Each result is reported from a separate thread; after the join, processEvents delivers
        // it to the pane on the UI thread.
        std::thread worker(
            [&] {
                m_pane->webLookupDone(file, OperationServices::WebLookup::Picture,
                                      found ? OperationServices::LookupEnd::Found
                                            : OperationServices::LookupEnd::NotFound);
            });
        worker.join();
        QCoreApplication::processEvents();
    }
    // Found followed by two not-founds ends in Some Failed. Button 11 is offered again, and error
    // 205 is reported once even though two results were not found.
    EXPECT_EQ(paneText(PagePicture), QStringLiteral("Some Failed"));
    EXPECT_TRUE(offersClick(PagePicture, 11));
    EXPECT_EQ(std::count(m_errors.begin(), m_errors.end(), 205), 1) << "the notice once a run";
}

// A lookup that failed because its service did not answer says so each time (the balloon shows
// once however many files of a queue say it); one that found nothing points at the file's tags,
// once a run of the program.
TEST_F(InfoPanePagesTest, AFailedLookupSaysItsCause)
{
    using OperationServices::LookupEnd;
    using OperationServices::WebLookup;
    struct Case {
        const char *name;
        WebLookup kind;
        std::vector<LookupEnd> ends;
        std::vector<int> errors;
    };
    // An unreachable service reports 227 or 228 for each result; not found reports 202 or 205
    // once.
    const Case cases[] = {
        {"lyrics out of reach", WebLookup::Lyrics, {LookupEnd::ServiceUnreachable, LookupEnd::ServiceUnreachable},
         {227, 227}},
        {"picture out of reach", WebLookup::Picture, {LookupEnd::ServiceUnreachable, LookupEnd::ServiceUnreachable},
         {228, 228}},
        {"lyrics not found", WebLookup::Lyrics, {LookupEnd::NotFound, LookupEnd::NotFound}, {202}},
        {"picture not found", WebLookup::Picture, {LookupEnd::NotFound, LookupEnd::NotFound}, {205}},
    };
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_errors.clear();
        for (LookupEnd end : c.ends) {
            // Each end comes from another thread, as from the queue; after the join, processEvents
            // lets the pane handle it on its own thread.
            std::thread worker([&] { m_pane->webLookupDone(file, c.kind, end); });
            worker.join();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(m_errors, c.errors);
    }
}

TEST_F(InfoPanePagesTest, WebButtonsOpenCheckedAddressesInTheBrowser)
{
    QList<QUrl> opened;
    // The hook records each address instead of opening it, and reports success.
    m_pane->hooks().openUrl = [&](const QUrl &url, const std::function<void(bool)> &done) {
        opened.append(url);
        done(true);
    };
    m_pane->ShowPage(PageWeb);
    // With no file selected, Online Info reports error 211 and opens nothing.
    m_pane->OpenOnlineInfo(true, true);
    EXPECT_EQ(m_errors, std::vector<int>{211}) << "no file selected";
    int dialogs = 0;
    m_pane->hooks().openFileName = [&](const QString &, const QString &) {
        ++dialogs;
        return QString();
    };
    // With nothing selected, ImportPicture opens no file dialog either.
    EXPECT_FALSE(m_pane->ImportPicture(QString())) << "nothing to attach to";
    EXPECT_EQ(dialogs, 0);
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    m_pane->UpdateSelectionInfo(true);
    CMediaFile *file = m_editor->selection().GetFirstSelected();
    ASSERT_TRUE(file->SetField(FieldArtist, QStringLiteral("AC/DC")));
    ASSERT_TRUE(file->SetField(FieldAlbum, QStringLiteral("Back in Black")));
    // Button 16 opens the encyclopedia search for artist and album, built as in the WebUrlBuilder
    // test.
    m_pane->ClickButton(16);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(
        opened.back().toString(),
        QStringLiteral(
            "https://en.wikipedia.org/w/index.php?title=Special%3ASearch&search=AC+DC+Back+in+Black#search"));
    // Clicking the arrow of button 16 shows a menu, and the hook picks its last item, the image
    // search.
    m_pane->hooks().chooseFromMenu = [](const std::vector<InfoPaneLookups::MenuItem> &items, const QPoint &) {
        return items.back().id; // DuckDuckGo
    };
    m_pane->ClickButton(16, PaneButton::HitArrow);
    EXPECT_TRUE(
        opened.back().toString().startsWith(QStringLiteral("https://duckduckgo.com/?iar=images&q=AC+DC")));

    // Without a maker's site, Home and Online Info say so and open nothing.
    m_pane->ClickButton(20);
    // Home (20) with no maker's site only says that it is not set.
    EXPECT_TRUE(paneText(PageWeb).contains(QStringLiteral("not set"))) << paneText(PageWeb).toStdString();
    m_pane->OpenOnlineInfo(true, true);
    // Online Info opened nothing either, so there are still two addresses.
    EXPECT_EQ(opened.size(), 2);
    m_pane->hooks().makerSite = [] { return QStringLiteral("https://maker.example"); };
    // With a maker's site set, Home opens its default page with the query appended.
    m_pane->ClickButton(20);
    EXPECT_EQ(opened.back().toString(), QStringLiteral("https://maker.example/plintor/webtab?ver=23001"));

    // Go To... refuses what is no web address.
    m_pane->hooks().getText = [](const QString &, const QString &, const QStringList &) {
        return QStringLiteral("javascript:alert(1)");
    };
    // Go To... (19) asks for the address through getText; a javascript: address is refused, so the
    // count stays at three.
    m_pane->ClickButton(19);
    EXPECT_EQ(opened.size(), 3);
    m_pane->hooks().getText = [](const QString &, const QString &, const QStringList &) {
        return QStringLiteral("example.org");
    };
    m_pane->ClickButton(19);
    // A bare host is opened over https.
    EXPECT_EQ(opened.back().toString(), QStringLiteral("https://example.org"));
    // Button 17 is not offered here.
    EXPECT_FALSE(offersClick(PageWeb, 17)) << "the browser keeps the history";
    // Go To... with the maker's default home page exactly: the version goes with it.
    m_pane->hooks().getText = [](const QString &, const QString &, const QStringList &) {
        return QStringLiteral("https://maker.example/plintor/webtab");
    };
    m_pane->ClickButton(19);
    // Typing the default home page exactly gets the same query that Home adds.
    EXPECT_EQ(opened.back().toString(), QStringLiteral("https://maker.example/plintor/webtab?ver=23001"));

    // Get Tag runs Tag From Web.
    std::vector<unsigned> commands;
    m_pane->hooks().executeCommand = [&](unsigned id) { commands.push_back(id); };
    // Get Tag (21) executes command id 32878 through the hook.
    m_pane->ClickButton(21);
    EXPECT_EQ(commands, std::vector<unsigned>{32878});
}

// Without the built-in browser (run as root, or its plug-in missing) the Web page says why in one
// line, on that page only, and its addresses open in the user's browser.
TEST_F(InfoPanePagesTest, WithoutTheBuiltInBrowserTheWebPageSaysWhyInOneLine)
{
    int made = 0;
    // The hook reports no browser along with a notice; made counts the calls.
    m_pane->hooks().createBrowser = [&](QWidget *, QString *notice) -> InfoBrowser * {
        ++made;
        *notice =
            QStringLiteral("The built-in browser is off for the root user: pages open in your browser.");
        return nullptr;
    };
    QList<QUrl> opened;
    m_pane->hooks().openUrl = [&](const QUrl &url, const std::function<void(bool)> &done) {
        opened.append(url);
        done(true);
    };
    m_pane->hooks().homePage = [] { return QStringLiteral("https://home.example/start"); };
    m_window.show();
    m_pane->ShowPage(PageWeb);
    auto *notice = m_pane->findChild<QLabel *>(QStringLiteral("WebNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(),
              QStringLiteral("The built-in browser is off for the root user: pages open in your browser."));
    // The notice label takes the child rect the browser would have had.
    EXPECT_EQ(notice->geometry(), layoutOf(PageWeb).child);
    EXPECT_TRUE(opened.isEmpty()) << "the first visit opens no outside browser";
    m_pane->ClickButton(20);
    // Home opens the hook's home page in the outside browser.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://home.example/start"))});
    m_pane->ShowPage(PageInfo);
    // The notice is shown on the Web page only.
    EXPECT_FALSE(notice->isVisible());
    m_pane->ShowPage(PageWeb);
    // Coming back to the page does not ask for a browser again.
    EXPECT_EQ(made, 1) << "asked once while the pane lives";
}

TEST_F(InfoPanePagesTest, MoreValuesAreReadOffTheUiThreadBeforeEditing)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")},
             {QStringLiteral("b.flac"), QStringLiteral("tagged.flac")}});
    m_pane->ShowPage(PageMore);
    const MoreListModel &model = moreModel();
    // The list has rows for the two selected files.
    ASSERT_GT(model.rowCount(), 0);
    // Every row becomes editable once its values are in, and shows the editor's text then.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 1);
        // Each row waits until every file's value has been read. It then shows the editor's row
        // text, and every file reports the field as known.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (model.flags(index) & Qt::ItemIsEditable) != 0; }, 5000));
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(),
                  m_editor->GetRowText(model.attributeAt(row)));
        for (CMediaFile *file : m_editor->selection().files())
            EXPECT_TRUE(file->IsFieldKnown(model.attributeAt(row)));
    }
}

// Records the file list's preview calls.
class RecordedPreview final : public OperationServices::ChangePreview {
public:
    // Registers itself as the change preview for its lifetime and clears the registration in its
    // destructor, so an instance must not outlive the test that makes it.
    RecordedPreview() { OperationServices::setChangePreview(this); }
    ~RecordedPreview() override { OperationServices::setChangePreview(nullptr); }
    // Drag previews are ignored; edit previews and stop are recorded as text.
    void beginDrag(const QString &, int, int, const QString &) override {}
    void setDropTarget(int, int, int) override {}
    void stop() override { calls.append(QStringLiteral("stop")); }
    void beginEditPreview(int attribute, int mode) override
    {
        calls.append(QStringLiteral("begin %1 %2").arg(attribute).arg(mode));
    }
    void editPreviewText(const QString &text) override { calls.append(QStringLiteral("text ") + text); }
    QStringList calls;
};

TEST_F(InfoPanePagesTest, EditingAMoreRowPreviewsItInTheList)
{
    openAll({{QStringLiteral("a.mp3"), QStringLiteral("tagged.mp3")}});
    // Registered before ShowField, so the preview calls made when the edit opens are seen.
    RecordedPreview preview;
    const int attribute = firstExtendedRow([](int row) {
        return g_Fields[row].IsWritable && !isFileInfoOrSpecial(row) &&
               FieldSupportedByTagKind(row, TagKindId3v2);
    });
    ASSERT_GT(attribute, 0);
    m_pane->ShowField(attribute);
    QLineEdit *edit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (edit = moreList()->findChild<QLineEdit *>(QStringLiteral("MoreEdit"))) != nullptr; },
        5000));
    ASSERT_FALSE(preview.calls.isEmpty());
    // Opening the edit begins a preview of the attribute with mode 1.
    EXPECT_EQ(preview.calls.front(), QStringLiteral("begin %1 1").arg(attribute));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("<title>"));
    // The edit's text is passed on as typed, so the last call holds the full typed text.
    EXPECT_EQ(preview.calls.back(), QStringLiteral("text <title>"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Committing stops the preview, and the test expects the stored value to equal the file's
    // title.
    EXPECT_EQ(preview.calls.back(), QStringLiteral("stop"));
    EXPECT_EQ(m_editor->selection().GetFirstSelected()->GetField(attribute),
              m_editor->selection().GetFirstSelected()->GetField(FieldTitle));
}

} // namespace
