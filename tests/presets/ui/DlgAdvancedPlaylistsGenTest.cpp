/*
 * Tests the advanced playlist generator dialog through its named child widgets, then the preset
 * menu adapter and the menu debounce. The dialog takes a pointer to a settings string, shows what
 * it parses from it, and on a successful accept writes the new settings back into that same
 * string, which the tests read again with GeneratorSettings::Exchange. In generate mode, accept
 * first checks the location, and generate() then pulls rows from the callback set with
 * setFileSource. SavedDefaultFolder pins MediaSettings::defaultFolder for each test and puts the
 * old value back afterwards.
 */
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaSettings.h"
#include "presets/GeneratorLog.h"
#include "presets/ui/DlgAdvancedPlaylistsGen.h"
#include "presets/ui/PresetMenus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using Playlists::CDlgAdvancedPlaylistsGen;
using Playlists::GeneratorSettings;

namespace {

// Records the warnings instead of showing boxes.
class Dialog final : public CDlgAdvancedPlaylistsGen {
public:
    using CDlgAdvancedPlaylistsGen::CDlgAdvancedPlaylistsGen;
    // Every text passed to warn, in order, so a test can require exactly one warning or none at
    // all.
    QStringList warnings;

protected:
    // Replacing the box with a list keeps accept from blocking on a modal message during the test.
    void warn(const QString &text) override { warnings << text; }
};

// Finds the widget by object name; when it is missing the failed expectation names it, and null is
// still returned.
template <class T> T *child(QDialog &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// Scoped guard: the member initializer runs before the constructor body, so the old folder is
// captured before "/srv/music" overwrites it, and the destructor restores it.
class SavedDefaultFolder {
public:
    SavedDefaultFolder() { MediaSettings::defaultFolder() = QStringLiteral("/srv/music"); }
    ~SavedDefaultFolder() { MediaSettings::defaultFolder() = m_saved; }

private:
    QString m_saved = MediaSettings::defaultFolder();
};

TEST(DlgAdvancedPlaylistsGen, LoadsRulesAndStores)
{
    SavedDefaultFolder pinned;
    // Each setting is a "key:value" line ended by CRLF; the dialog must show these values in its
    // widgets.
    QString text =
        QStringLiteral("typ:2\r\nlnk:1186\r\nlct:1190\r\nloc:DEF:\\Lists\\\r\nbmk:Trips\r\nsrt:title\r\n");
    // EditPreset mode labels the OK button "Save Settings"; Generate mode labels it "Generate".
    Dialog dialog(&text, CDlgAdvancedPlaylistsGen::Mode::EditPreset);
    EXPECT_EQ(child<QPushButton>(dialog, "ok")->text(), QStringLiteral("Save Settings"));
    EXPECT_EQ(child<QComboBox>(dialog, "type")->currentIndex(), 2);
    EXPECT_TRUE(child<QRadioButton>(dialog, "absolute")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "fixed")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(dialog, "location")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "bookmarkOn")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "bookmark")->text(), QStringLiteral("Trips"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "renameOn")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(dialog, "rename")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "sort")->text(), QStringLiteral("Title"));

    // B4S forces absolute paths; going back restores the choice made before.
    child<QRadioButton>(dialog, "relative")->setChecked(true);
    // Index 3 is the B4S type here: it forces absolute and disables relative, but the earlier
    // relative choice is kept and returns with index 0.
    child<QComboBox>(dialog, "type")->setCurrentIndex(3);
    EXPECT_TRUE(child<QRadioButton>(dialog, "absolute")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dialog, "relative")->isEnabled());
    child<QComboBox>(dialog, "type")->setCurrentIndex(0);
    EXPECT_TRUE(child<QRadioButton>(dialog, "relative")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "relative")->isEnabled());

    // Enabling follows the choices; a rename starts from the grouping expression.
    child<QRadioButton>(dialog, "common")->click();
    EXPECT_FALSE(child<QLineEdit>(dialog, "location")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, "default")->isEnabled());
    child<QCheckBox>(dialog, "renameOn")->click();
    EXPECT_TRUE(child<QLineEdit>(dialog, "rename")->isEnabled());
    // The loaded text has no exp line, so this is the grouping expression the settings hold
    // without one.
    EXPECT_EQ(child<QLineEdit>(dialog, "rename")->text(), QStringLiteral("<band|artist> - <album>"));
    child<QCheckBox>(dialog, "bookmarkOn")->click();
    EXPECT_FALSE(child<QLineEdit>(dialog, "bookmark")->isEnabled());

    // With a valid location, accept closes with Accepted and raises no warning.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.warnings.isEmpty());
    GeneratorSettings back;
    // The dialog rewrote `text` on accept; parsing it again shows what was stored.
    back.Exchange(text, false);
    EXPECT_EQ(back.m_fileType, 0);
    EXPECT_EQ(back.m_linkMode, GeneratorSettings::kLinkRelative);
    EXPECT_EQ(back.m_locationMode, GeneratorSettings::kCommonFolder);
    // The location is kept even though "common" disabled the field; disabling does not clear the
    // value.
    EXPECT_EQ(back.m_location, QStringLiteral("DEF:\\Lists\\"));
    // Unticking the bookmark box stores kNoBookmark rather than the "Trips" that was loaded.
    EXPECT_EQ(back.m_bookmarkGroup, GeneratorSettings::kNoBookmark);
    EXPECT_EQ(back.m_renameExpression, QStringLiteral("<band|artist> - <album>"));
    EXPECT_EQ(back.m_sortKeyword, QStringLiteral("title"));
}

// Generating: an unusable location keeps the dialog for correction; a good one closes it and the
// run writes the playlists of the rows the file source gives.
TEST(DlgAdvancedPlaylistsGen, GeneratesAfterAcceptance)
{
    SavedDefaultFolder pinned;
    TempDir dir;
    QList<CMediaFile *> files;
    // All three files share the artist "Band", so grouping by <artist> writes a single playlist,
    // Band.m3u.
    for (const char *title : {"b", "a", "c"}) {
        auto *file = new CMediaFile(QStringLiteral("/nowhere/%1.mp3").arg(QLatin1String(title)));
        // Each file is registered with the list holder here and deregistered at the end of the
        // test.
        file->AddHolder(CMediaFile::HolderList);
        file->SetFlags(CMediaFile::FlagRead);
        file->SetField(FieldArtist, QStringLiteral("Band"));
        file->SetField(FieldTitle, QString::fromLatin1(title));
        files.append(file);
    }
    // "Relative" is not a usable folder, so the first accept must warn and leave the dialog open.
    QString setting = QStringLiteral("exp:<artist>\r\nlct:1190\r\nloc:Relative\r\n");
    Dialog dialog(&setting, CDlgAdvancedPlaylistsGen::Mode::Generate);
    EXPECT_EQ(child<QPushButton>(dialog, "ok")->text(), QStringLiteral("Generate"));
    // Starts as true so the later EXPECT_FALSE proves that the source was really called with
    // false.
    bool askedForSelection = true;
    dialog.setFileSource([&](bool selectedOnly) {
        askedForSelection = selectedOnly;
        return files;
    });
    dialog.accept();
    // Exactly one warning, "Invalid Path", and the result stays other than Accepted.
    EXPECT_EQ(dialog.warnings, QStringList{QStringLiteral("Invalid Path")});
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    child<QLineEdit>(dialog, "location")->setText(dir.path(QStringLiteral("Lists")));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The corrected location reaches the settings string at accept, before anything is generated.
    EXPECT_TRUE(setting.contains(QStringLiteral("loc:") + dir.path(QStringLiteral("Lists"))));
    // Accept only stores the settings; the playlists are written by the separate generate() call.
    EXPECT_EQ(dialog.generate(), GeneratorSettings::Written);
    EXPECT_FALSE(askedForSelection);
    EXPECT_TRUE(QFileInfo::exists(dir.path(QStringLiteral("Lists/Band.m3u"))));
    // The playlist holds full file paths, each ended by CRLF.
    EXPECT_TRUE(dir.read(QStringLiteral("Lists/Band.m3u")).contains("/nowhere/a.mp3\r\n"));
    for (CMediaFile *file : files)
        file->RemoveHolder(CMediaFile::HolderList);
}

// Flattens a menu into text for one comparison: "-" for a separator, "text[...]" recursing into a
// submenu, and for a plain action "*" when bold, "~" when disabled, then "text=data". The parts
// are joined by commas, e.g. "Plain=34000,-".
QString shape(const QMenu &menu)
{
    QStringList parts;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            parts << QStringLiteral("-");
        else if (action->menu())
            parts << action->text() + QLatin1Char('[') + shape(*action->menu()) + QLatin1Char(']');
        else
            parts << (action->font().bold() ? QStringLiteral("*") : QString()) +
                         (action->isEnabled() ? QString() : QStringLiteral("~")) + action->text() +
                         QLatin1Char('=') + QString::number(action->data().toUInt());
    }
    return parts.join(QLatin1Char(','));
}

// A Popup item becomes a submenu whose menuData is kept as a property, a default child shows bold,
// and a Greyed item is disabled with data 0.
TEST(PresetMenus, AdapterBuildsNestedMenus)
{
    using Presets::PresetMenuItem;
    PresetMenuItem rock;
    rock.kind = PresetMenuItem::Kind::Popup;
    rock.text = QStringLiteral("Rock");
    rock.menuData = 32922;
    PresetMenuItem self;
    self.text = QStringLiteral("Rock");
    self.id = 34001;
    self.isDefault = true;
    rock.children = {self};
    PresetMenuItem plain;
    plain.text = QStringLiteral("Plain");
    plain.id = 34000;
    PresetMenuItem separator;
    separator.kind = PresetMenuItem::Kind::Separator;
    PresetMenuItem empty;
    empty.kind = PresetMenuItem::Kind::Greyed;
    empty.text = QStringLiteral("(empty)");
    QMenu menu;
    Presets::AddPresetMenuItems(&menu, {plain, separator, rock, empty});
    EXPECT_EQ(shape(menu), QStringLiteral("Plain=34000,-,Rock[*Rock=34001],~(empty)=0"));
    // Index 2 is "Rock" because the separator counts as an action.
    EXPECT_EQ(menu.actions()[2]->menu()->property("menuData").toUInt(), 32922u);
}

// After closed(t), mayOpen(now) stays false while now - t < 500 and turns true at 500: 1499 is
// refused and 1500 is allowed.
TEST(PresetMenus, Debounce)
{
    struct Case {
        const char *name;
        int64_t closedAt; // -1: never closed
        int64_t now;
        bool mayOpen;
    } cases[] = {
        {"never closed", -1, 0, true},
        {"just closed", 1000, 1001, false},
        {"499 ms later", 1000, 1499, false},
        {"500 ms later", 1000, 1500, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh debounce for each case, so no close time carries over from the previous row.
        Presets::MenuDebounce debounce;
        if (c.closedAt >= 0)
            debounce.closed(c.closedAt);
        EXPECT_EQ(debounce.mayOpen(c.now), c.mayOpen);
    }
    QMenu empty;
    // An empty menu is never shown and yields nullptr.
    EXPECT_EQ(Presets::TrackPopupMenuDebounced(&empty, QPoint()), nullptr); // nothing shown
}

} // namespace
