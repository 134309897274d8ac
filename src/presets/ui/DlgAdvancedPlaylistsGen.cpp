/*
 * Edits one playlist-generator settings record, bound to a caller's text, in a Qt dialog, and can
 * run it on files. The constructor parses the bound text into m_settings, build() creates the
 * controls, and load() copies the record into them. storedSettings() reads the controls back over
 * a copy of m_settings, and accept() writes that copy into the text. m_settings also keeps the
 * link mode chosen for the other types while B4S forces absolute paths, and once accepted it is
 * the record generate() runs. A single expression-editor callback shared by every dialog decides
 * whether the Editor buttons work.
 */
#include "DlgAdvancedPlaylistsGen.h"

#include "GeneratorLogWindow.h"
#include "PresetMenus.h"

#include "fields/Fields.h"
#include "settings/Preset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <map>

namespace Playlists {

namespace {

// Function-local static, so one editor slot is shared by every dialog and created on first use.
// setExpressionEditor replaces it for all dialogs at once. Buttons built earlier keep the enabled
// state they got at build time, but their clicks look up the current callback.
CDlgAdvancedPlaylistsGen::ExpressionEditor &expressionEditor()
{
    static CDlgAdvancedPlaylistsGen::ExpressionEditor editor;
    return editor;
}

// Index of the B4S entry in the type combo box, which lists its items as M3U, PLS, WPL, B4S. This
// value must follow that order, and load() also uses it as the highest accepted file type.
constexpr int kB4S = 3;

} // namespace

// An empty std::function clears the slot. Editor buttons built after that start disabled, and
// clicks on older buttons do nothing.
void CDlgAdvancedPlaylistsGen::setExpressionEditor(ExpressionEditor editor)
{
    expressionEditor() = std::move(editor);
}

bool CDlgAdvancedPlaylistsGen::hasExpressionEditor()
{
    return bool(expressionEditor());
}

CDlgAdvancedPlaylistsGen::CDlgAdvancedPlaylistsGen(QString *text, Mode mode, QWidget *parent)
    : QDialog(parent)
    , m_text(text)
    , m_mode(mode)
{
    // With no bound text, the record is parsed from an empty string. accept() then has no text to
    // write into, but m_settings still takes the accepted values.
    if (m_text)
        m_settings.Exchange(*m_text, false);
    else {
        QString empty;
        m_settings.Exchange(empty, false);
    }
    // build() must come first, because load() writes through the widget pointers that build()
    // creates.
    build();
    load(m_settings);
}

void CDlgAdvancedPlaylistsGen::build()
{
    setWindowTitle(QStringLiteral("Advanced Playlists Generator"));
    auto *layout = new QVBoxLayout(this);
    // Sets the object name so a control can be found with findChild (showPresetsMenu looks up
    // "presets" this way). It returns the widget so it can be used inline inside addWidget.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // Makes an "Editor" button bound to one line edit. Its enabled state is fixed when it is
    // built. The click checks the shared slot again, so an editor cleared afterwards is never
    // called while empty.
    const auto editorButton = [this, &named](QLineEdit *edit, const char *name) {
        auto *button = new QPushButton(QStringLiteral("Editor"), this);
        named(button, name);
        button->setEnabled(bool(expressionEditor()));
        connect(button, &QPushButton::clicked, this, [edit] {
            if (expressionEditor())
                expressionEditor()(edit);
        });
        return button;
    };

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Grouping expression:"), this), 0, 0);
    m_group = new QLineEdit(this);
    grid->addWidget(named(m_group, "group"), 0, 1);
    grid->addWidget(editorButton(m_group, "groupEditor"), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Minimum number of files:"), this), 1, 0);
    m_minimum = new QLineEdit(this);
    // Limits typed text to integers from 0 to 999999. An empty field is still possible, and
    // storedSettings turns it into 0 through toInt.
    m_minimum->setValidator(new QIntValidator(0, 999999, m_minimum));
    grid->addWidget(named(m_minimum, "minimum"), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sort by:"), this), 2, 0);
    auto *sortRow = new QHBoxLayout;
    m_sort = new QLineEdit(this);
    // Read-only, so the sort attribute changes only through the » menu. The field shows the name
    // of the row held in m_sortRow.
    m_sort->setReadOnly(true);
    sortRow->addWidget(named(m_sort, "sort"));
    auto *sortMenu = new QPushButton(QStringLiteral("»"), this);
    connect(sortMenu, &QPushButton::clicked, this, &CDlgAdvancedPlaylistsGen::chooseSortAttribute);
    sortRow->addWidget(sortMenu);
    grid->addLayout(sortRow, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Type:"), this), 3, 0);
    m_type = new QComboBox(this);
    m_type->addItems({QStringLiteral("(M3U) MPEG3 Url Playlist"), QStringLiteral("(PLS) Generic Playlist"),
                      QStringLiteral("(WPL) Windows Media Player Playlist"),
                      QStringLiteral("(B4S) Winamp 3+ Playlist")});
    grid->addWidget(named(m_type, "type"), 3, 1);
    layout->addLayout(grid);

    auto *linking = new QGroupBox(QStringLiteral("Path Linking Mode"), this);
    auto *linkLayout = new QVBoxLayout(linking);
    // m_absolute and m_relative share the parent `linking`, and Qt radio buttons are
    // auto-exclusive among siblings, so checking one unchecks the other.
    m_absolute = new QRadioButton(QStringLiteral("Make paths absolete"), linking);
    m_relative = new QRadioButton(QStringLiteral("Make paths relative"), linking);
    linkLayout->addWidget(named(m_absolute, "absolute"));
    linkLayout->addWidget(named(m_relative, "relative"));
    layout->addWidget(linking);

    auto *placing = new QGroupBox(QStringLiteral("Playlists Location"), this);
    auto *placeLayout = new QGridLayout(placing);
    m_fixed = new QRadioButton(QStringLiteral("Create all playlists in this fixed location:"), placing);
    placeLayout->addWidget(named(m_fixed, "fixed"), 0, 0, 1, 3);
    m_location = new QLineEdit(placing);
    placeLayout->addWidget(named(m_location, "location"), 1, 0);
    m_browse = new QPushButton(QStringLiteral("Browse"), placing);
    placeLayout->addWidget(named(m_browse, "browse"), 1, 1);
    m_default = new QPushButton(QStringLiteral("Default"), placing);
    placeLayout->addWidget(named(m_default, "default"), 1, 2);
    // Sibling of m_fixed inside `placing`, so the two act as one exclusive pair.
    m_common = new QRadioButton(
        QStringLiteral("Place every playlist in the highest common path of its  media files."), placing);
    placeLayout->addWidget(named(m_common, "common"), 2, 0, 1, 3);
    layout->addWidget(placing);

    m_overwrite = new QCheckBox(
        QStringLiteral("Overwrite existing playlists with the same name (otherwise ignore)"), this);
    layout->addWidget(named(m_overwrite, "overwrite"));
    m_selectedOnly = new QCheckBox(QStringLiteral("Selected files only"), this);
    layout->addWidget(named(m_selectedOnly, "selectedOnly"));

    auto *favorites = new QGroupBox(QStringLiteral("Plintor Favorites"), this);
    auto *favLayout = new QHBoxLayout(favorites);
    m_bookmarkOn = new QCheckBox(QStringLiteral("Also bookmark those playlists in this group:"), favorites);
    favLayout->addWidget(named(m_bookmarkOn, "bookmarkOn"));
    m_bookmark = new QLineEdit(favorites);
    favLayout->addWidget(named(m_bookmark, "bookmark"));
    layout->addWidget(favorites);

    m_renameOn = new QCheckBox(
        QStringLiteral("Rename playlist using this expression:  (Using the first file's tag)"), this);
    layout->addWidget(named(m_renameOn, "renameOn"));
    auto *renameRow = new QHBoxLayout;
    m_rename = new QLineEdit(this);
    renameRow->addWidget(named(m_rename, "rename"));
    m_renameEditor = editorButton(m_rename, "renameEditor");
    renameRow->addWidget(m_renameEditor);
    layout->addLayout(renameRow);

    auto *bottom = new QHBoxLayout;
    auto *presets = new QPushButton(QStringLiteral("Presets »"), this);
    presets->setFlat(true);
    connect(presets, &QPushButton::clicked, this, &CDlgAdvancedPlaylistsGen::showPresetsMenu);
    bottom->addWidget(named(presets, "presets"));
    auto *buttons = new QDialogButtonBox(this);
    // Both captions lead to the same accept(). Only execAndGenerate uses the mode to decide
    // whether a run follows.
    m_ok = buttons->addButton(m_mode == Mode::EditPreset ? QStringLiteral("Save Settings")
                                                         : QStringLiteral("Generate"),
                              QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAdvancedPlaylistsGen::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAdvancedPlaylistsGen::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // currentIndexChanged also fires for programmatic changes. That is why load() blocks it and
    // calls applyLinkRule itself.
    connect(m_type, &QComboBox::currentIndexChanged, this, &CDlgAdvancedPlaylistsGen::applyLinkRule);
    // clicked fires only on user action, not on setChecked, so load() must call applyEnabling
    // explicitly after setting these boxes.
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(m_fixed), static_cast<QAbstractButton *>(m_common),
          static_cast<QAbstractButton *>(m_bookmarkOn)})
        connect(button, &QAbstractButton::clicked, this, &CDlgAdvancedPlaylistsGen::applyEnabling);
    // Turning rename on while its expression is empty copies the grouping expression in. For
    // example, group "abc" with an empty rename gives a rename of "abc". Unchecking keeps the text
    // in the field, but storedSettings then stores an empty rename.
    connect(m_renameOn, &QCheckBox::clicked, this, [this] {
        if (m_rename->text().isEmpty() && !m_group->text().isEmpty())
            m_rename->setText(m_group->text());
        applyEnabling();
    });
    // Default puts the fixed text "DEF:" into the location field in place of a folder path.
    connect(m_default, &QPushButton::clicked, this, [this] { m_location->setText(QStringLiteral("DEF:")); });
    // The folder chooser starts at the current location text. Cancelling returns an empty string,
    // which leaves the field unchanged.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Please select Path:"), m_location->text(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            m_location->setText(folder);
    });
}

void CDlgAdvancedPlaylistsGen::load(const GeneratorSettings &settings)
{
    // m_settings is replaced first, because applyLinkRule below reads the link mode from it when
    // the shown type is not B4S.
    m_settings = settings;
    m_group->setText(settings.m_groupExpression);
    m_minimum->setText(QString::number(settings.m_minimumSize));
    m_absolute->setChecked(settings.m_linkMode == GeneratorSettings::kLinkAbsolute);
    m_relative->setChecked(settings.m_linkMode != GeneratorSettings::kLinkAbsolute);
    m_fixed->setChecked(settings.m_locationMode == GeneratorSettings::kFixedLocation);
    m_common->setChecked(settings.m_locationMode != GeneratorSettings::kFixedLocation);
    m_location->setText(settings.m_location);
    m_overwrite->setChecked(settings.m_overwrite != 0);
    m_selectedOnly->setChecked(settings.m_selectedOnly != 0);
    // A group equal to kNoBookmark means bookmarking is off. The edit is then cleared instead of
    // showing that value.
    const bool bookmarks = settings.m_bookmarkGroup != GeneratorSettings::kNoBookmark;
    m_bookmarkOn->setChecked(bookmarks);
    m_bookmark->setText(bookmarks ? settings.m_bookmarkGroup : QString());
    // Rename counts as on exactly when the stored expression is non-empty.
    m_renameOn->setChecked(!settings.m_renameExpression.isEmpty());
    m_rename->setText(settings.m_renameExpression);
    // Whatever FindFieldByKeyword returns, setSortRow maps anything outside 1 to kFieldCount-1 to
    // row 0.
    setSortRow(FindFieldByKeyword(settings.m_sortKeyword));
    // -1 tells applyLinkRule that no type has been shown for this record yet. Without it, the
    // radio state left over from the previous record would be saved into the new m_settings.
    m_shownType = -1;
    {
        // Blocks currentIndexChanged so applyLinkRule does not run while the index changes. It
        // runs once below instead, which also happens when the index stays the same and no signal
        // would fire.
        const QSignalBlocker quiet(m_type);
        // An out-of-range file type shows the first entry. For example, 7 or -1 both select index
        // 0 (M3U).
        m_type->setCurrentIndex(settings.m_fileType >= 0 && settings.m_fileType <= kB4S ? settings.m_fileType
                                                                                        : 0);
    }
    applyLinkRule();
    applyEnabling();
}

void CDlgAdvancedPlaylistsGen::applyLinkRule()
{
    // Example: with M3U shown and Relative checked, choosing B4S saves Relative into m_settings,
    // disables Relative and checks Absolute. Choosing PLS afterwards re-enables Relative and
    // restores it from m_settings.
    const bool b4s = m_type->currentIndex() == kB4S;
    if (b4s) {
        // B4S holds absolute paths only; the choice made for the other types is kept.
        if (m_shownType != kB4S && m_shownType != -1)
            m_settings.m_linkMode =
                m_absolute->isChecked() ? GeneratorSettings::kLinkAbsolute : GeneratorSettings::kLinkRelative;
        m_relative->setEnabled(false);
        m_absolute->setChecked(true);
    } else {
        m_relative->setEnabled(true);
        const bool absolute = m_settings.m_linkMode == GeneratorSettings::kLinkAbsolute;
        m_absolute->setChecked(absolute);
        m_relative->setChecked(!absolute);
    }
    // Recorded after the radios are set, so the next call knows which type the current radio state
    // belongs to.
    m_shownType = m_type->currentIndex();
}

void CDlgAdvancedPlaylistsGen::applyEnabling()
{
    // Enabled states come only from the current check states. The rename Editor button also needs
    // a registered expression editor.
    const bool fixed = m_fixed->isChecked();
    m_location->setEnabled(fixed);
    m_browse->setEnabled(fixed);
    m_default->setEnabled(fixed);
    m_rename->setEnabled(m_renameOn->isChecked());
    m_renameEditor->setEnabled(m_renameOn->isChecked() && bool(expressionEditor()));
    m_bookmark->setEnabled(m_bookmarkOn->isChecked());
}

void CDlgAdvancedPlaylistsGen::setSortRow(int row)
{
    // Row 0 is the fallback for anything outside 1 to kFieldCount-1, including a missing keyword.
    // g_Fields[0]'s name is then shown.
    m_sortRow = row > 0 && row < kFieldCount ? row : 0;
    m_sort->setText(QString::fromUtf8(g_Fields[m_sortRow].Name));
}

void CDlgAdvancedPlaylistsGen::chooseSortAttribute()
{
    QMenu menu(this);
    // The map is keyed by the category pointer, not by its text. Fields share a submenu only when
    // they point to the same category string.
    std::map<const char *, QMenu *> categories;
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        // Skips row 0, hidden fields and fields without a keyword, because storedSettings saves
        // the sort choice by keyword.
        if (row <= 0 || !g_Fields[row].IsVisible || !g_Fields[row].Keyword)
            continue;
        QMenu *&sub = categories[g_Fields[row].Category];
        if (!sub)
            sub = menu.addMenu(QString::fromUtf8(g_Fields[row].Category ? g_Fields[row].Category : ""));
        sub->addAction(QString::fromUtf8(g_Fields[row].Name))->setData(row);
    }
    // The menu opens under the sort field's bottom-left corner. A null result leaves the sort row
    // unchanged.
    if (QAction *chosen =
            Presets::TrackPopupMenuDebounced(&menu, m_sort->mapToGlobal(m_sort->rect().bottomLeft())))
        setSortRow(chosen->data().toInt());
}

GeneratorSettings CDlgAdvancedPlaylistsGen::storedSettings() const
{
    // Starts from m_settings, so values that have no control here pass through unchanged.
    GeneratorSettings s = m_settings;
    s.m_groupExpression = m_group->text();
    s.m_minimumSize = m_minimum->text().toInt();
    s.m_linkMode =
        m_absolute->isChecked() ? GeneratorSettings::kLinkAbsolute : GeneratorSettings::kLinkRelative;
    s.m_locationMode =
        m_fixed->isChecked() ? GeneratorSettings::kFixedLocation : GeneratorSettings::kCommonFolder;
    s.m_location = m_location->text();
    s.m_overwrite = m_overwrite->isChecked() ? 1 : 0;
    s.m_fileType = m_type->currentIndex();
    s.m_selectedOnly = m_selectedOnly->isChecked() ? 1 : 0;
    // With bookmarking off, kNoBookmark is stored whatever the edit holds. Likewise, rename off
    // stores an empty expression.
    s.m_bookmarkGroup = m_bookmarkOn->isChecked() ? m_bookmark->text() : GeneratorSettings::kNoBookmark;
    s.m_renameExpression = m_renameOn->isChecked() ? m_rename->text() : QString();
    // When GetFieldKeyword gives null (for example, row 0 may have no keyword), an empty keyword
    // is stored.
    const char *keyword = GetFieldKeyword(m_sortRow);
    s.m_sortKeyword = keyword ? QString::fromLatin1(keyword) : QString();
    return s;
}

void CDlgAdvancedPlaylistsGen::showPresetsMenu()
{
    QString text;
    // The current controls, not the last accepted record, are serialised and wrapped in a
    // temporary generator preset for the presets menu.
    storedSettings().Exchange(text, true);
    Presets::PPtr current = Presets::CreatePreset(Presets::TypeGenerator, 0, text, 0, QString(), QString());
    auto *label = findChild<QWidget *>(QStringLiteral("presets"));
    // The menu opens at the bottom-right of the "presets" button, or at the dialog's centre if no
    // widget has that name.
    const QPoint corner =
        label ? label->mapToGlobal(label->rect().bottomRight()) : mapToGlobal(rect().center());
    // The controls are reloaded only when the menu call reports success and the preset pointer is
    // non-null.
    if (!Presets::TrackToolPresetsMenu(this, corner, current) || !current)
        return;
    // The chosen text is parsed into a fresh record rather than into m_settings, then load()
    // replaces every control and m_settings with it.
    GeneratorSettings loaded;
    QString stored = current->snapshot().expression;
    loaded.Exchange(stored, false);
    load(loaded);
}

// Virtual, so a subclass can catch the message instead of showing a box.
void CDlgAdvancedPlaylistsGen::warn(const QString &text)
{
    QMessageBox::warning(this, QStringLiteral("Advanced Playlists Generator"), text);
}

void CDlgAdvancedPlaylistsGen::accept()
{
    GeneratorSettings settings = storedSettings();
    // The bound text is written before the location check. In Generate mode with an unusable fixed
    // location, the text is therefore already updated while the dialog stays open.
    if (m_text)
        settings.Exchange(*m_text, true);
    // A location the run would refuse is corrected here, before the dialog goes.
    if (m_mode == Mode::Generate && settings.m_locationMode == GeneratorSettings::kFixedLocation &&
        settings.ResolvedLocation().isEmpty()) {
        warn(QStringLiteral("Invalid Path"));
        return;
    }
    // Only an accepted record reaches m_settings, which generate() then runs.
    m_settings = settings;
    QDialog::accept();
}

int CDlgAdvancedPlaylistsGen::generate()
{
    // With no file source the run gets an empty list. Otherwise the accepted selectedOnly flag
    // picks between all rows and the selected ones.
    const QList<CMediaFile *> files =
        m_files ? m_files(m_settings.m_selectedOnly != 0) : QList<CMediaFile *>();
    // A new log is made for each run and destroyed when Generate returns.
    const std::unique_ptr<GeneratorLog> log = MakeGeneratorLog();
    return m_settings.Generate(files, *log);
}

int CDlgAdvancedPlaylistsGen::execAndGenerate()
{
    // Returns -1 both when the dialog is cancelled and in EditPreset mode. Otherwise it returns
    // Generate's result.
    if (exec() != QDialog::Accepted || m_mode == Mode::EditPreset)
        return -1;
    return generate();
}

} // namespace Playlists
