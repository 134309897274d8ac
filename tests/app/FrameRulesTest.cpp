// The main window's rules without widgets: window placement, pane sizes, status texts, the
// toolbar's button table and bar layout text, and the menus filled when they open.
#include "app/DynamicMenus.h"
#include "app/FrameGeometry.h"
#include "app/StatusTexts.h"
#include "app/ToolbarButtons.h"
#include "app/UnkeptNotices.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace FrameGeometry;

// Each case is moved just far enough to lie inside its desktop while keeping its size. Off the
// right edge, 1500 + 800 = 2300 passes 1920, so x becomes 1920 - 800 = 1120. A window larger than
// the desktop on an axis is placed at that axis's start instead.
TEST(FrameGeometry, WindowsPartlyOrWhollyOffTheDesktopAreMovedBackWithoutResizing)
{
    const QRect desktop(0, 0, 1920, 1080);
    // Spans x from -1280 to 0, so a window at -200 that is 800 wide ends at 600 and is pulled back
    // to 0 - 800 = -800.
    const QRect second(-1280, 0, 1280, 1024); // a monitor left of the primary one
    struct Case {
        const char *name;
        QRect window;
        QRect desk;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays", QRect(100, 100, 800, 600), desktop, QRect(100, 100, 800, 600)},
        {"off the right edge", QRect(1500, 100, 800, 600), desktop, QRect(1120, 100, 800, 600)},
        {"off the left edge", QRect(-300, 100, 800, 600), desktop, QRect(0, 100, 800, 600)},
        {"off the bottom", QRect(100, 900, 800, 600), desktop, QRect(100, 480, 800, 600)},
        {"off the top", QRect(100, -50, 800, 600), desktop, QRect(100, 0, 800, 600)},
        {"far away on both axes", QRect(5000, 4000, 800, 600), desktop, QRect(1120, 480, 800, 600)},
        {"wider than the desktop starts at its left", QRect(300, 0, 2500, 600), desktop,
         QRect(0, 0, 2500, 600)},
        {"taller than the desktop starts at its top", QRect(0, 200, 800, 1400), desktop,
         QRect(0, 0, 800, 1400)},
        {"a desktop at negative coordinates", QRect(-200, 10, 800, 600), second, QRect(-800, 10, 800, 600)},
        {"right edge exactly on the desktop's", QRect(1120, 0, 800, 600), desktop, QRect(1120, 0, 800, 600)},
    };
    // SCOPED_TRACE tags a failure with the case's name, so a mismatch points at the row that
    // broke.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitToDesktop(c.window, c.desk), c.expected);
    }
}

// A third of the given width, capped at 300 and rounded down by integer division: 600 gives 200,
// 1000 gives 300 instead of 333, and 1 gives 0.
TEST(FrameGeometry, StoredSizesBecomeWantedSizesAndTheInfoColumnNeverGoesNegative)
{
    EXPECT_EQ(defaultColumnWidth(600), 200);
    EXPECT_EQ(defaultColumnWidth(1000), 300); // a third, at most 300
    EXPECT_EQ(defaultColumnWidth(1), 0);

    const SplitterPlan plan = splitterPlan(240, 300, 300, 1000);
    EXPECT_EQ(plan.lowerRow, (PaneInfo{250, 235})); // the bar is added to the stored height
    EXPECT_EQ(plan.tree, (PaneInfo{300, 50}));
    EXPECT_EQ(plan.editor, (PaneInfo{300, 250}));
    EXPECT_EQ(plan.info, (PaneInfo{400, 140}));
    // These sizes leave the info pane no room, so its first value is clamped to 0 rather than
    // going negative, while its 140 stays.
    EXPECT_EQ(splitterPlan(240, 400, 500, 600).info, (PaneInfo{0, 140}));
}

// Due when never synchronised (last is 0), when more than a day has passed, while failures are
// counted, or when now lies before last.
TEST(FrameGeometry, SynchronisationIsDueAfterADayOrWhileFailuresAreCounted)
{
    struct Case {
        const char *name;
        uint64_t now, last;
        int failures;
        bool due;
    };
    // 1'700'086'400 - 1'700'000'000 is exactly 86'400 seconds, which is not yet due; one second
    // more is.
    const Case cases[] = {
        {"never synchronised", 1'700'000'000, 0, 0, true},
        {"exactly a day ago", 1'700'086'400, 1'700'000'000, 0, false},
        {"a day and a second ago", 1'700'086'401, 1'700'000'000, 0, true},
        {"an hour ago but failures since", 1'700'003'600, 1'700'000'000, 2, true},
        {"clock set back before the last success", 1'600'000'000, 1'700'000'000, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSyncDue(c.now, c.last, c.failures), c.due);
    }
}

// The count text switches between singular and plural, and 0 has its own wording.
TEST(StatusTexts, FileCountsAndWorkInProgress)
{
    const std::pair<int, const char *> counts[] = {
        {0, "No files"}, {1, "1 file"}, {2, "2 files"}, {15555, "15555 files"}};
    for (const auto &[n, text] : counts) {
        SCOPED_TRACE(n);
        EXPECT_EQ(StatusTexts::fileCount(n), QLatin1String(text));
    }
    EXPECT_EQ(StatusTexts::busy(0), QString()); // the pane takes no room then
    EXPECT_EQ(StatusTexts::busy(1), QStringLiteral("1 file in progress"));
    EXPECT_EQ(StatusTexts::busy(3), QStringLiteral("3 files in progress"));
    // The string ids for the auto-update states are pinned as plain numbers.
    EXPECT_EQ(StatusTexts::autoUpdateStringId(true), 199);
    EXPECT_EQ(StatusTexts::autoUpdateStringId(false), 198);
}

// The steps run in order, and each step's expected result depends on the sticky mark left by the
// steps before it.
TEST(StatusMessage, AStickyTextWaitsForAnotherStickyTextOrAClear)
{
    struct Step {
        unsigned id;
        bool sticky;
        bool shows; // the pane changes to this id's text
    };
    const Step steps[] = {
        {150, false, true},  {150, false, false}, // the same text again changes nothing
        {212, true, true},                        // sticky
        {213, false, false},                      // waits behind the sticky text
        {214, true, true},                        // a sticky text replaces a sticky text
        {0, false, true},                         // a clear empties the pane and lifts the mark
        {213, false, true},
    };
    StatusMessage message;
    // A fresh message starts on the idle text, not on an empty pane.
    EXPECT_EQ(message.currentId(), StatusTexts::kIdleMessage);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        // set returns whether the pane changed, and that is what each step's shows checks.
        EXPECT_EQ(message.set(steps[i].id, steps[i].sticky), steps[i].shows);
    }
    // The clear lifted the sticky mark, so the plain 213 that follows is shown and does not become
    // sticky.
    EXPECT_EQ(message.currentId(), 213u);
    EXPECT_FALSE(message.isSticky());
}

// Values files did not keep, as the status line says them: refusals close together are one
// batch (the first, and how many more; every one in the tip), a later one starts a new batch.
TEST(UnkeptNotices, RefusalsCloseTogetherAreSaidAsOneBatch)
{
    const auto refusal = [](int n) {
        return QStringLiteral("'Track %1.mp3' cannot keep Mood: its ID3v2.3 tag has no place for it").arg(n);
    };
    UnkeptNotices notices;
    // The first refusal asks for a show (true), and later ones ride along with it.
    EXPECT_TRUE(notices.add(refusal(1)));
    EXPECT_FALSE(notices.add(refusal(2))); // the show already asked for takes it along
    // text names only the first refusal plus a count of the rest, while tip joins every refusal
    // with newlines.
    UnkeptNotices::Line line = notices.take(1000);
    EXPECT_EQ(line.text, refusal(1) + QStringLiteral(" (and 1 more value not kept)"));
    EXPECT_EQ(line.tip, refusal(1) + u'\n' + refusal(2));

    EXPECT_TRUE(notices.add(refusal(3)));
    // Taken exactly one gap after the last take, refusal 3 still joins the first batch, so the
    // count grows to 2.
    line = notices.take(1000 + UnkeptNotices::kBatchGapMs);
    EXPECT_EQ(line.text, refusal(1) + QStringLiteral(" (and 2 more values not kept)"));

    EXPECT_TRUE(notices.add(refusal(4)));
    // 2001 + 2 * gap lies 1001 ms more than a gap after the previous take, so refusal 4 starts a
    // new batch.
    line = notices.take(2001 + 2 * UnkeptNotices::kBatchGapMs);
    EXPECT_EQ(line.text, refusal(4)); // a new batch
    EXPECT_EQ(line.tip, refusal(4));

    // Adds 2 * kTipLines refusals to refusal 4's batch, which is taken 1 ms later. The batch then
    // holds 2k + 1 refusals, so the tip lists k of them plus a closing "... and k+1 more" line,
    // giving k newlines in all.
    for (int n = 5; n < 5 + 2 * UnkeptNotices::kTipLines; ++n)
        notices.add(refusal(n));
    line = notices.take(2002 + 2 * UnkeptNotices::kBatchGapMs);
    EXPECT_EQ(line.tip.count(u'\n'), UnkeptNotices::kTipLines);
    EXPECT_TRUE(line.tip.endsWith(QStringLiteral("... and %1 more").arg(UnkeptNotices::kTipLines + 1)))
        << qPrintable(line.tip);
}

// Files Undo Rename could not put back are counted as files, not as values not kept.
TEST(UnkeptNotices, FilesNotPutBackAreCountedAsFiles)
{
    using Kind = UnkeptNotices::Kind;
    // n fills both the new and the old name, so each sentence differs per index.
    const auto notPutBack = [](int n) {
        return QStringLiteral("/music/New %1.mp3 could not be put back as Old %1.mp3: the file is gone")
            .arg(n);
    };
    const QString refusal =
        QStringLiteral("'Track 1.mp3' cannot keep Mood: its ID3v2.3 tag has no place for it");
    struct Case {
        const char *what;
        std::vector<Kind> kinds; // the first is said whole, the rest counted
        const char *counted;
    };
    // Whatever its kind, the first sentence is said whole. The rest are counted per kind, values
    // before files, and a kind with none is left out.
    const Case cases[] = {
        {"one file", {Kind::FileNotPutBack}, ""},
        {"two files", {Kind::FileNotPutBack, Kind::FileNotPutBack}, " (and 1 more file not put back)"},
        {"ten files", std::vector<Kind>(10, Kind::FileNotPutBack), " (and 9 more files not put back)"},
        {"a value, then files",
         {Kind::Value, Kind::FileNotPutBack, Kind::FileNotPutBack},
         " (and 2 more files not put back)"},
        {"files and values",
         {Kind::FileNotPutBack, Kind::Value, Kind::FileNotPutBack, Kind::Value, Kind::Value},
         " (and 3 more values not kept, 1 more file not put back)"},
    };
    qint64 now = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UnkeptNotices notices;
        QString first;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // Every value uses the same refusal sentence. Files use their index, so the first file
            // sentence depends on where it sits.
            const QString sentence = c.kinds[i] == Kind::Value ? refusal : notPutBack(int(i));
            if (i == 0)
                first = sentence;
            notices.add(sentence, c.kinds[i]);
        }
        now += 2 * UnkeptNotices::kBatchGapMs;
        // The comparison goes through std::string so a failure prints both texts readably.
        EXPECT_EQ(notices.take(now).text.toStdString(), (first + QLatin1String(c.counted)).toStdString());
    }
}

TEST(ToolbarButtons, TableDefaultsAndLookupByFirstRow)
{
    // 75 rows, with two of them sharing id 32965 at rows 22 and 23.
    ASSERT_EQ(ToolbarButtons::table().size(), 75u);
    // Two rows carry 32965: lookups find the drop-down "Macros", never "Organize Macros".
    const ToolbarButtons::Button *macros = ToolbarButtons::find(32965);
    ASSERT_NE(macros, nullptr);
    EXPECT_STREQ(macros->label, "Macros");
    EXPECT_EQ(macros->style, ToolbarButtons::kDropDown);
    // find returns the first row holding an id, and 0 or an unknown id gives nullptr.
    EXPECT_EQ(macros, &ToolbarButtons::table()[22]);
    EXPECT_STREQ(ToolbarButtons::table()[23].label, "Organize Macros");
    EXPECT_STREQ(ToolbarButtons::find(32913)->label, "Customize Columns "); // its label ends in a space
    EXPECT_EQ(ToolbarButtons::find(0), nullptr);
    EXPECT_EQ(ToolbarButtons::find(12345), nullptr);

    const auto defaults = ToolbarButtons::defaults();
    ASSERT_EQ(defaults.size(), 31u);
    // The 7 zeros among the 31 defaults are separators, and every other default id must exist in
    // the table.
    EXPECT_EQ(std::count(defaults.begin(), defaults.end(), 0u), 7);
    for (uint32_t id : defaults)
        EXPECT_TRUE(id == 0 || ToolbarButtons::find(id)) << id;

    // An empty stored list falls back to the defaults, in their order.
    EXPECT_EQ(ToolbarButtons::idsToShow({}), QList<uint32_t>(defaults.begin(), defaults.end()));
    const QList<uint32_t> stored{32820, 0, 99999, 0, 32861};
    EXPECT_EQ(ToolbarButtons::idsToShow(stored), stored); // separators and unknown ids kept

    // The customisation dialog offers what is not on the toolbar yet, in table order.
    const QList<int> rows = ToolbarButtons::availableRows({32820, 32965});
    EXPECT_EQ(rows.size(), 75 - 3);
    EXPECT_EQ(rows.first(), 1);
    EXPECT_FALSE(rows.contains(22));
    EXPECT_FALSE(rows.contains(23));
}

TEST(ToolbarButtons, BandLayoutTextHasItsExactFormAndKeepsLinePositions)
{
    using ToolbarButtons::Band;
    // Each band is given as id, width and style. 150 and 196 are 0x96 and 0xC4 in hex.
    const QList<Band> bands{{150, 812, 0x280}, {196, 0, 0xC9}};
    const QString text = ToolbarButtons::formatBands(bands);
    // wID is four upper-case hex digits, cx is decimal, fStyle is eight hex digits, and each line
    // ends in a newline. The trailing newline adds no entry when parsed.
    EXPECT_EQ(text, QStringLiteral("wID=0096,cx=812,fStyle=00000280\nwID=00C4,cx=0,fStyle=000000C9\n"));
    const QList<std::optional<Band>> parsed = ToolbarButtons::parseBands(text);
    ASSERT_EQ(parsed.size(), 2);
    EXPECT_EQ(parsed[0], bands[0]);
    EXPECT_EQ(parsed[1], bands[1]);

    // A line without the three values keeps its place: the next band still goes to position 1.
    const auto damaged = ToolbarButtons::parseBands(QStringLiteral("garbage\nwID=0096,cx=-5,fStyle=1\n"));
    ASSERT_EQ(damaged.size(), 2);
    EXPECT_FALSE(damaged[0].has_value());
    ASSERT_TRUE(damaged[1].has_value());
    EXPECT_EQ(damaged[1]->width, -5);
    // Empty text gives an empty list, not one empty slot.
    EXPECT_TRUE(ToolbarButtons::parseBands(QString()).isEmpty());
}

namespace {

// Renders entries as short strings for comparison: "-" for a separator, "~" before greyed text,
// ">" before a pop-up with its menuData, and "*" before a default command, with ids after a colon.
QStringList texts(const QList<MenuEntry> &entries)
{
    QStringList out;
    for (const MenuEntry &e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::Separator:
            out << QStringLiteral("-");
            break;
        case MenuEntry::Kind::Greyed:
            out << QStringLiteral("~") + e.text;
            break;
        case MenuEntry::Kind::Popup:
            out << QStringLiteral(">") + e.text + QLatin1Char(':') + QString::number(e.menuData);
            break;
        case MenuEntry::Kind::Command:
            out << (e.isDefault ? QStringLiteral("*") : QString()) + e.text + QLatin1Char(':') +
                       QString::number(e.id);
            break;
        }
    }
    return out;
}

// Presets of some categories and a list of recent folders, binding ids from 34000.
class FakePresets final : public MenuPresets {
public:
    // Counts how many fillings asked for fresh ids and restarts numbering at 34000, so every
    // case's ids begin there.
    void resetMenuIds() override
    {
        ++resets;
        next = 34000;
    }
    // Notes the selector asked for each category and returns one command per configured name,
    // numbered from next.
    QList<MenuEntry> categoryItems(uint32_t category, char selector) override
    {
        selectors[category] = selector;
        QList<MenuEntry> items;
        for (const QString &name : categories.value(category))
            items << MenuEntry::command(name, next++);
        return items;
    }
    QList<MenuEntry> recentExpressions(int type) override
    {
        // Only type 1 has a recent expression, and any other type gives an empty list.
        return type == 1 ? QList<MenuEntry>{MenuEntry::command(QStringLiteral("<artist>"), next++)}
                         : QList<MenuEntry>();
    }
    QList<MenuEntry> recentFolders(bool copy, int pass) override
    {
        // Only the copy list has entries: pass 0 gives /music/a and any later pass gives "more".
        if (!copy)
            return {};
        return {MenuEntry::command(pass == 0 ? QStringLiteral("/music/a") : QStringLiteral("more"), next++)};
    }
    QList<MenuEntry> favoriteFolders(bool) override { return {}; }
    std::optional<QList<MenuEntry>> subFolders(uint32_t id) override
    {
        // Only 34100 has sub-folders, and any other id gives nullopt, which the frame shows as
        // "(missing)".
        if (id == 34100)
            return QList<MenuEntry>{MenuEntry::command(QStringLiteral("sub"), next++)};
        return std::nullopt;
    }
    Presets::PPtr lookup(uint32_t) override { return {}; }
    void run(const Presets::PPtr &) override {}
    QString details(const Presets::PPtr &) override { return {}; }
    QString confirmationText(const Presets::PPtr &) override { return {}; }

    // Names per category, filled by each test before planning.
    QMap<uint32_t, QStringList> categories;
    std::map<uint32_t, char> selectors;
    int resets = 0;
    uint32_t next = 34000;
};

} // namespace

// The third argument is true here, the no-selection case named by the test. Every preset
// placeholder is then reduced to one greyed filler, is cleared first, and keeps its own id as
// menuData.
TEST(DynamicMenus, WithoutASelectionPresetMenusShowOnlyTheirFillerButFavoritesFill)
{
    FakePresets presets;
    for (uint32_t id :
         {32917u, 32918u, 32919u, 32920u, 32921u, 32925u, 33009u, 33016u, 33017u, 33018u, 33019u}) {
        SCOPED_TRACE(id);
        const auto plan = DynamicMenus::plan(id, id, true, &presets);
        ASSERT_TRUE(plan);
        EXPECT_EQ(texts(plan->entries), QStringList{QStringLiteral("~(No files selected)")});
        EXPECT_TRUE(plan->clear);
        EXPECT_EQ(plan->menuData, id); // found again once its first item is gone
    }
    // Favourites still fill without a selection: two fixed commands, a separator, and "(empty)"
    // since favoriteFolders gives nothing.
    const auto favorites = DynamicMenus::plan(32916, 32916, true, &presets);
    ASSERT_TRUE(favorites);
    EXPECT_EQ(texts(favorites->entries), (QStringList{QStringLiteral("Add To Favorites\tCtrl+B:32854"),
                                                      QStringLiteral("Organize...:32855"),
                                                      QStringLiteral("-"), QStringLiteral("~(empty)")}));
    EXPECT_EQ(presets.selectors[0x40018], 'i');
    // An id that is not a placeholder gets no plan at all.
    EXPECT_FALSE(DynamicMenus::plan(32800, 32800, false, &presets)); // not a placeholder
}

TEST(DynamicMenus, PlaceholdersTurnIntoTheirPresetsRecentListsAndFixedItems)
{
    FakePresets presets;
    presets.categories[1] = {QStringLiteral("By artist")};
    presets.categories[0x8000] = {QStringLiteral("To MP3"), QStringLiteral("To WAV")};
    struct Case {
        uint32_t id;
        QStringList expected;
    };
    // 32920 takes the category 1 preset (34000) and then the type 1 expression (34001). 32918 puts
    // the pass 0 folder first and the later pass after the fixed items. Entries with no presets
    // show "(empty)", and 32919 shows "(recent)" because recentFolders gives nothing without copy.
    const Case cases[] = {
        {32920,
         {"By artist:34000", "<artist>:34001", "-", "Rename / Move to... \tCtrl+Shift+R:32931",
          "Organize Rename Presets...:32807"}},
        {32917, {"~(empty)", "-", "Parse Filename...\tCtrl+M:32934", "Organize Parse Presets...:32819"}},
        {32921, {"~(empty)", "-", "Organize Macros...:32965"}},
        {32925, {"~(empty)", "-", "Organize Presets...:32966"}},
        {33009, {"~(empty)", "-", "Organize Presets...:33010"}},
        {33016,
         {"To MP3:34000", "To WAV:34001", "-", "*Open File Converter:32996", "Organize Presets...:33010"}},
        {33017, {"~(empty)", "-", "*Open CD Ripper:32872", "Organize Presets...:33010"}},
        {33018, {"~(empty)", "-", "*Open Playlists Generator:32962", "Organize Presets...:33010"}},
        {33019, {"~(empty)", "-", "*Open Find and Replace:32876", "Organize Presets...:33010"}},
        {32918,
         {"/music/a:34000", "-", ">Favorites:32923", "Select Folder...\tCtrl+Shift+C:32805", "more:34001",
          "-"}},
        {32919, {"~(recent)", "-", ">Favorites:32924", "Select Folder...\tCtrl+Shift+X:32806"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const int resets = presets.resets;
        const auto plan = DynamicMenus::plan(c.id, c.id, false, &presets);
        ASSERT_TRUE(plan);
        EXPECT_EQ(texts(plan->entries), c.expected);
        // Each filling resets ids exactly once, which is why every case's first id is again 34000.
        EXPECT_EQ(presets.resets, resets + 1); // every filling binds ids anew
    }
    EXPECT_EQ(presets.selectors[1], 'o');

    // The favourites pop-up of Copy To fills once, keeping what it has.
    const auto copyFavorites = DynamicMenus::plan(32923, 0, false, &presets);
    ASSERT_TRUE(copyFavorites);
    EXPECT_FALSE(copyFavorites->clear);
    EXPECT_FALSE(copyFavorites->resetIds);
    EXPECT_EQ(copyFavorites->menuData, 0u);
    EXPECT_EQ(texts(copyFavorites->entries), QStringList{QStringLiteral("~(empty)")});

    // A favourite's sub-folders: listed, or "(missing)" carrying the item's id.
    EXPECT_EQ(texts(DynamicMenus::plan(32922, 34100, false, &presets)->entries),
              QStringList{QStringLiteral("sub:34000")});
    // A favourite with no sub-folder list gives one greyed "(missing)" entry carrying the asked id
    // 34101, and the wait cursor is set.
    const auto missing = DynamicMenus::plan(32922, 34101, false, &presets);
    ASSERT_EQ(missing->entries.size(), 1);
    EXPECT_EQ(missing->entries[0], MenuEntry::greyed(QStringLiteral("(missing)"), 34101));
    EXPECT_TRUE(missing->waitCursor);

    // Without the presets layer every list is empty.
    EXPECT_EQ(texts(DynamicMenus::plan(32921, 32921, false, nullptr)->entries),
              (QStringList{QStringLiteral("~(empty)"), QStringLiteral("-"),
                           QStringLiteral("Organize Macros...:32965")}));
}

TEST(DynamicMenus, CaseModesGiveTheirPresetFlagsAndTheDropDownsDefault)
{
    struct Case {
        int mode;
        uint32_t flags;
        uint32_t defaultItem; // 0: none
    };
    // Modes 1 to 4 each have a flag and a default drop-down item. Modes 0 and 5, outside that
    // range, fall back to the lower-case flag with no default.
    const Case cases[] = {
        {1, DynamicMenus::FlagLowerCase, 32836}, {2, DynamicMenus::FlagTitleCase, 32833},
        {3, DynamicMenus::FlagUpperCase, 32835}, {4, DynamicMenus::FlagSentenceCase, 32834},
        {0, DynamicMenus::FlagLowerCase, 0},     {5, DynamicMenus::FlagLowerCase, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(DynamicMenus::caseFlags(c.mode), c.flags);
        // Stays 0 when no entry is the default. If more than one were, the last would win.
        uint32_t shown = 0;
        for (const MenuEntry &e : DynamicMenus::caseDropDown(c.mode)) {
            if (e.isDefault)
                shown = e.id;
        }
        EXPECT_EQ(shown, c.defaultItem);
    }
    // The strip preset is built in, with type 4, flags 0x40 and no expression.
    const Presets::PPtr strip = DynamicMenus::builtInPreset(DynamicMenus::FlagStripTag);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->m_type, 4u);
    EXPECT_EQ(strip->m_flags, 0x40u);
    EXPECT_TRUE(strip->m_expression.isEmpty());

    // Buttons map to the placeholder menu their drop-down opens, and 32837 maps to 0.
    const std::pair<uint32_t, uint32_t> dropDowns[] = {
        {32805, 32918}, {32806, 32919}, {32861, 32920}, {32934, 32917}, {32965, 32921},
        {32996, 33016}, {32872, 33017}, {32962, 33018}, {32876, 33019}, {32837, 0}};
    for (const auto &[button, placeholder] : dropDowns)
        EXPECT_EQ(DynamicMenus::dropDownPlaceholder(button), placeholder) << button;
    // Every drop-down button of the table opens something.
    for (const ToolbarButtons::Button &row : ToolbarButtons::table()) {
        // Every drop-down row but 32837 must have a placeholder.
        if (row.style & ToolbarButtons::kDropDown) {
            EXPECT_TRUE(DynamicMenus::dropDownPlaceholder(row.id) || row.id == 32837) << row.id;
        }
    }
}
