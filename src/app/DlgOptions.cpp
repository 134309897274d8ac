/*
 * Builds the options dialog: a list of page names on the left switches a stack of pages on the
 * right. Four pages are built here, and the Tag From Web page comes from a registered factory, or
 * is an empty tab. The constructor creates all widgets, then load fills them from values read from
 * the settings, then it selects the page for the caller's key. accept checks the web addresses,
 * has each page apply itself, collects the widgets into OptionsValues that it stores, and then
 * brings the desktop's folder context-menu entry in line with its box. Help, the folder picker,
 * the expression editor, error messages and that desktop entry all go through m_services.
 */
#include "DlgOptions.h"

#include "fields/Fields.h"
#include "media/StringTable.h"
#include "uikit/ControlName.h"
#include "uikit/OptionsTab.h"
#include "web/BuiltInScripts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

using MiscMFC::ControlName;

namespace {

// Shown when the desktop entry could not be added or removed. The dialog still closes.
constexpr const char *kBrowseWithFailure =
    "Failed to set Browse With Plintor. Please re-run this application as Administrator and try again.";
constexpr const char *kBadHomePage = "The home page must be an address that starts with http:// or https://.";
constexpr const char *kBadServiceAddress =
    "A service address must be empty or an address that starts with http:// or https://.";
// The digits of the largest count the setting holds.
constexpr int kCountDigits = 9;

// Sets the object name ControlName makes of the id, and returns the widget as its own type, so a
// control can be created, named and stored in one expression.
template <class W> W *named(W *widget, int id)
{
    widget->setObjectName(ControlName(id));
    return widget;
}

// In a QDialog, a focused autoDefault button takes Enter. Turning that off leaves Enter to the
// dialog's default button instead of a Browse or Default button that happened to have focus.
QPushButton *button(const QString &text, int id, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), id);
    b->setAutoDefault(false);
    return b;
}

// A page of ours: a column of rows, with room left below.
OptionsTab *newPage(QVBoxLayout **column)
{
    // Created without a parent; addPage gives it to the stack, which takes ownership.
    auto *page = new OptionsTab;
    *column = new QVBoxLayout(page);
    (*column)->setContentsMargins(0, 0, 0, 0);
    return page;
}

// An edit with its button on one row.
QHBoxLayout *editRow(QLineEdit *edit, QPushButton *action)
{
    // Stretch 1 gives the edit all spare width, so the button keeps its natural size.
    auto *row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(action);
    return row;
}

} // namespace

// The order matters here. The pages must exist before load writes into their widgets, and
// m_registeredAtOpen must be read before load uses it. The row is selected last, once every page
// exists.
CDlgOptions::CDlgOptions(const Settings::RootPtr &settings, int pageKey, QWidget *parent,
                         OptionsServices services)
    : QDialog(parent)
    , m_settings(settings)
    , m_services(services.filledFrom(OptionsServices::current()))
{
    setWindowTitle(QStringLiteral("Options"));
    setObjectName(QStringLiteral("Options"));
    m_pageList = named(new QListWidget(this), 1008);
    m_pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pageList->setFixedWidth(120);
    m_pages = new QStackedWidget(this);
    // Row i shows page i, because addPage always appends to the list and to the stack together.
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    addPage(QStringLiteral("General"), makeGeneralPage());
    addPage(QStringLiteral("Filenames"), makeFilenamesPage());
    const OptionsTab::Factory &tagFromWeb = OptionsTab::tagFromWebFactory();
    // The factory may be empty, or may return null. Either way an empty tab takes its place, so
    // Web and Shell keep their rows; without it, every later name would show the wrong page.
    OptionsTab *webTags = tagFromWeb ? tagFromWeb(nullptr) : nullptr;
    addPage(QStringLiteral("Tag From Web"), webTags ? webTags : new OptionsTab);
    addPage(QStringLiteral("Web"), makeWebPage());
    addPage(QStringLiteral("Shell"), makeShellPage());

    auto *buttons = new QDialogButtonBox(this);
    named(buttons->addButton(QDialogButtonBox::Ok), 1);
    named(buttons->addButton(QDialogButtonBox::Cancel), 2);
    // Named 3 like OK (1) and Cancel (2), so each button can be found by its control id.
    QPushButton *help = named(buttons->addButton(QDialogButtonBox::Help), 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgOptions::reject);
    // The Help button acts only while a row is selected; F1 below opens help without that check.
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_pageList->currentRow() >= 0)
            m_services.openHelp();
    });
    auto *f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { m_services.openHelp(); });

    auto *sides = new QHBoxLayout;
    sides->addWidget(m_pageList);
    sides->addSpacing(15);
    sides->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(sides, 1);
    layout->addWidget(buttons);

    // The Browse With box shows the desktop's registration as it is now, not a stored setting.
    m_registeredAtOpen = m_services.isBrowseWithRegistered();
    load(OptionsValues::load(settings));
    // Selecting the row emits currentRowChanged, which switches the stack to the same page.
    m_pageList->setCurrentRow(OptionsRules::pageRowForKey(pageKey));
}

void CDlgOptions::addPage(const QString &name, OptionsTab *page)
{
    m_pageList->addItem(name);
    m_pages->addWidget(page);
}

// qobject_cast gives null for a widget that is not an OptionsTab; every page added through addPage
// is one.
OptionsTab *CDlgOptions::page(int row) const
{
    return qobject_cast<OptionsTab *>(m_pages->widget(row));
}

QString CDlgOptions::browseWithFailureText()
{
    return QLatin1String(kBrowseWithFailure);
}

OptionsTab *CDlgOptions::makeGeneralPage()
{
    QVBoxLayout *column = nullptr;
    OptionsTab *page = newPage(&column);
    m_autoUpdate =
        named(new QCheckBox(QStringLiteral("Automatically update files after edit. (Auto-Update)")), 1010);
    m_autoSuggest =
        named(new QCheckBox(QStringLiteral("Automatically analyze files and suggest missing text.")), 1011);
    column->addWidget(m_autoUpdate);
    column->addWidget(m_autoSuggest);

    auto *start = new QGroupBox(QStringLiteral("Start-up folders"));
    auto *startColumn = new QVBoxLayout(start);
    // Both radios sit in the same group box, so Qt makes them exclusive; load still sets both
    // explicitly.
    m_keepStartFolders = named(
        new QRadioButton(QStringLiteral("Always start in this folder (Use | between multiple locations)")),
        1234);
    m_rememberFolders =
        named(new QRadioButton(QStringLiteral("Remember last opened folder(s) every time")), 1235);
    m_startFolders = named(new QLineEdit, 1004);
    QPushButton *browse = button(QStringLiteral("Browse"), 1013, page);
    connect(browse, &QPushButton::clicked, this, [this] { browseFolderInto(m_startFolders); });
    startColumn->addWidget(m_keepStartFolders);
    startColumn->addLayout(editRow(m_startFolders, browse));
    startColumn->addWidget(m_rememberFolders);
    column->addWidget(start);

    auto *caseBox = new QGroupBox(QStringLiteral("Case button"));
    auto *caseRow = new QHBoxLayout(caseBox);
    // Radio ids run from kFirstCaseRadio in the order of caseNames: "lower case" gets
    // kFirstCaseRadio, "Sentence case" gets kFirstCaseRadio + 3. checkedId then gives a value that
    // caseModeFor maps back to a mode.
    m_caseRadios = new QButtonGroup(page);
    const char *caseNames[] = {"lower case", "Title Case", "UPPER CASE", "Sentence case"};
    for (int i = 0; i < 4; ++i) {
        const int id = OptionsRules::kFirstCaseRadio + i;
        auto *radio = named(new QRadioButton(QLatin1String(caseNames[i])), id);
        m_caseRadios->addButton(radio, id);
        caseRow->addWidget(radio);
    }
    column->addWidget(caseBox);

    m_anyFileType =
        named(new QCheckBox(QStringLiteral(
                  "Open virtually any file type. Unssuported types can be renamed but not saved.")),
              1012);
    column->addWidget(m_anyFileType);
    column->addStretch(1);
    return page;
}

OptionsTab *CDlgOptions::makeFilenamesPage()
{
    QVBoxLayout *column = nullptr;
    OptionsTab *page = newPage(&column);
    column->addWidget(new QLabel(QStringLiteral("Default rename expression:")));
    m_renameExpression = named(new QLineEdit, 1204);
    QPushButton *editor = button(QStringLiteral("Editor"), 1207, page);
    // Opens the expression editor on the edit's text; see editRenameExpression.
    connect(editor, &QPushButton::clicked, this, &CDlgOptions::editRenameExpression);
    column->addLayout(editRow(m_renameExpression, editor));

    column->addWidget(new QLabel(QStringLiteral("Default folder to move files to (DEF:):")));
    m_moveFolder = named(new QLineEdit, 1206);
    QPushButton *browse = button(QStringLiteral("Browse"), 1208, page);
    connect(browse, &QPushButton::clicked, this, [this] { browseFolderInto(m_moveFolder); });
    column->addLayout(editRow(m_moveFolder, browse));

    m_deleteEmptyParents = named(
        new QCheckBox(QStringLiteral("Automatically delete parent folders that become empty after a Move")),
        1205);
    m_copyAcrossDrives =
        named(new QCheckBox(
                  QStringLiteral("If moving to another Drive, do a Copy instead (keep a copy at location)")),
              1245);
    column->addWidget(m_deleteEmptyParents);
    column->addWidget(m_copyAcrossDrives);

    auto *empty = new QGridLayout;
    m_emptyFolderFiles = named(new QLineEdit, 1217);
    // Accepts 0 to kCountDigits digits: "123456789" passes, a tenth digit or a sign is refused.
    // Empty text also passes, so collect goes through countFromText rather than assuming a number.
    m_emptyFolderFiles->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(kCountDigits)), m_emptyFolderFiles));
    m_emptyFolderFiles->setMaximumWidth(60);
    m_emptyFolderTypes = named(new QLineEdit, 1218);
    empty->addWidget(new QLabel(QStringLiteral("A folder still counts as empty with at most")), 0, 0);
    empty->addWidget(m_emptyFolderFiles, 0, 1);
    empty->addWidget(new QLabel(QStringLiteral("files of these types:")), 1, 0);
    empty->addWidget(m_emptyFolderTypes, 1, 1, 1, 2);
    empty->setColumnStretch(2, 1);
    column->addLayout(empty);
    column->addStretch(1);
    return page;
}

OptionsTab *CDlgOptions::makeWebPage()
{
    QVBoxLayout *column = nullptr;
    OptionsTab *page = newPage(&column);
    column->addWidget(new QLabel(QStringLiteral("Home page of the Web tab:")));
    m_homePage = named(new QLineEdit, 1048);
    QPushButton *byDefault = button(QStringLiteral("Default"), 1253, page);
    connect(byDefault, &QPushButton::clicked, this,
            [this] { m_homePage->setText(OptionsRules::defaultHomePage(m_services.baseAddress())); });
    column->addLayout(editRow(m_homePage, byDefault));

    // Where the built-in lookups ask, and how the program introduces itself there.
    column->addSpacing(10);
    auto *services = new QFormLayout;
    // With a default, the edit gets a placeholder and a Default button whose id is the edit's id
    // plus 10 (1281 gives 1291). Without one, the edit stands alone. The lambda captures services
    // and page by reference and is only called within this function.
    const auto serviceRow = [&](const QString &label, int id, const char *byDefault) {
        auto *edit = named(new QLineEdit, id);
        if (byDefault) {
            edit->setPlaceholderText(QStringLiteral("empty: ask no one"));
            QPushButton *reset = button(QStringLiteral("Default"), id + 10, page);
            // The edit is the connection's context, so the connection ends when the edit is
            // destroyed.
            connect(reset, &QPushButton::clicked, edit,
                    [edit, byDefault] { edit->setText(QLatin1String(byDefault)); });
            services->addRow(label, editRow(edit, reset));
        } else {
            services->addRow(label, edit);
        }
        return edit;
    };
    // nullptr: no Default button and no placeholder. Maker's site and Contact are the two rows
    // built this way.
    m_makerSite = serviceRow(QStringLiteral("Maker's site:"), 1280, nullptr);
    m_lookupService =
        serviceRow(QStringLiteral("MusicBrainz:"), 1281, BuiltInScripts::kDefaultLookupService);
    m_pictureService =
        serviceRow(QStringLiteral("Cover Art Archive:"), 1282, BuiltInScripts::kDefaultPictureService);
    m_lyricsService = serviceRow(QStringLiteral("LRCLIB (lyrics):"), 1283, BuiltInScripts::kDefaultLyricsService);
    m_contact = serviceRow(QStringLiteral("Contact:"), 1284, nullptr);
    // Contact is built with nullptr, so serviceRow gave it no placeholder; this is the only one it
    // gets.
    m_contact->setPlaceholderText(QStringLiteral("an e-mail address or web page; the maker's site when empty"));
    m_contact->setToolTip(QStringLiteral(
        "The services ask every program to name itself and a way to reach its user or makers: this "
        "goes out with each lookup as part of the User-Agent."));
    column->addLayout(services);
    m_smallPictures = named(new QCheckBox(QStringLiteral("Download covers as 500-pixel thumbnails")), 1285);
    column->addWidget(m_smallPictures);
    // Off unless the user runs a lookup service (a mirror) at home: lookup scripts are downloaded
    // code, kept off this computer and its networks otherwise.
    m_localLookups = named(
        new QCheckBox(QStringLiteral("Let lookups reach this computer and its local networks (a mirror at home)")),
        1286);
    column->addWidget(m_localLookups);
    auto *sent = new QLabel(QStringLiteral(
        "Tag From Web sends the artist and album searched for to MusicBrainz, Get CD Info the disc id and "
        "table of contents; covers come from the Cover Art Archive; Lyrics from Web sends artist and "
        "title to LRCLIB."));
    sent->setWordWrap(true);
    column->addWidget(sent);
    column->addStretch(1);
    return page;
}

OptionsTab *CDlgOptions::makeShellPage()
{
    QVBoxLayout *column = nullptr;
    OptionsTab *page = newPage(&column);
    m_browseWith =
        named(new QCheckBox(QStringLiteral("Show Browse With Plintor in context menus on folders")), 1249);
    m_browseWithSubfolders =
        named(new QCheckBox(QStringLiteral("Make it open Folder and all its sub-folders")), 1250);
    column->addWidget(m_browseWith);
    column->addWidget(m_browseWithSubfolders);
    column->addStretch(1);
    return page;
}

// The exact inverse of collect for every field except Browse With, whose box comes from
// m_registeredAtOpen rather than from v.
void CDlgOptions::load(const OptionsValues &v)
{
    m_autoUpdate->setChecked(v.autoUpdate);
    m_autoSuggest->setChecked(v.autoSuggest);
    m_startFolders->setText(v.startFolders);
    m_keepStartFolders->setChecked(v.keepStartFolders);
    // Set explicitly, not left to exclusivity, so exactly one start-up radio is checked even if
    // the other was checked before.
    m_rememberFolders->setChecked(!v.keepStartFolders);
    // A mode outside the four leaves every radio clear; an exclusive group cannot clear its last.
    m_caseRadios->setExclusive(false);
    for (QAbstractButton *radio : m_caseRadios->buttons())
        radio->setChecked(m_caseRadios->id(radio) == OptionsRules::caseRadioFor(v.caseMode));
    // Exclusivity returns after the radios are set. If no radio matched, all stay clear until the
    // user clicks one.
    m_caseRadios->setExclusive(true);
    m_anyFileType->setChecked(v.anyFileType);
    m_renameExpression->setText(v.renameExpression);
    m_moveFolder->setText(v.moveFolder);
    m_deleteEmptyParents->setChecked(v.deleteEmptyParents);
    m_copyAcrossDrives->setChecked(v.copyAcrossDrives);
    // The stored count is written as plain digits; collect reads it back through countFromText.
    m_emptyFolderFiles->setText(QString::number(v.emptyFolderFiles));
    m_emptyFolderTypes->setText(v.emptyFolderTypes);
    m_homePage->setText(v.homePage);
    m_makerSite->setText(v.makerSite);
    m_lookupService->setText(v.lookupService);
    m_lyricsService->setText(v.lyricsService);
    m_pictureService->setText(v.pictureService);
    m_contact->setText(v.contact);
    m_smallPictures->setChecked(v.smallPictures);
    m_localLookups->setChecked(v.localLookups);
    m_browseWith->setChecked(m_registeredAtOpen);
    m_browseWithSubfolders->setChecked(v.browseWithSubfolders);
    // Long texts show from their start.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
}

// Web addresses are trimmed, but folders, types and the expression are kept as typed.
// m_rememberFolders is not read, since it is always the opposite of keepStartFolders. The Browse
// With box is handled by applyShellBox, not stored here.
OptionsValues CDlgOptions::collect() const
{
    OptionsValues v;
    v.autoUpdate = m_autoUpdate->isChecked();
    v.autoSuggest = m_autoSuggest->isChecked();
    v.startFolders = m_startFolders->text();
    v.keepStartFolders = m_keepStartFolders->isChecked();
    const int checked = m_caseRadios->checkedId();
    // No checked radio gives -1, which is passed on as 0.
    v.caseMode = OptionsRules::caseModeFor(checked < 0 ? 0 : checked);
    v.anyFileType = m_anyFileType->isChecked();
    v.renameExpression = m_renameExpression->text();
    v.moveFolder = m_moveFolder->text();
    v.deleteEmptyParents = m_deleteEmptyParents->isChecked();
    v.copyAcrossDrives = m_copyAcrossDrives->isChecked();
    // Turns the edit's text, which may be empty, into a number.
    v.emptyFolderFiles = OptionsRules::countFromText(m_emptyFolderFiles->text());
    v.emptyFolderTypes = m_emptyFolderTypes->text();
    v.homePage = m_homePage->text().trimmed();
    v.makerSite = m_makerSite->text().trimmed();
    v.lookupService = m_lookupService->text().trimmed();
    v.lyricsService = m_lyricsService->text().trimmed();
    v.pictureService = m_pictureService->text().trimmed();
    v.contact = m_contact->text().trimmed();
    v.smallPictures = m_smallPictures->isChecked();
    v.localLookups = m_localLookups->isChecked();
    v.browseWithSubfolders = m_browseWithSubfolders->isChecked();
    return v;
}

void CDlgOptions::browseFolderInto(QLineEdit *edit)
{
    // An empty result, for example when the picker is cancelled, leaves the edit as it was.
    if (const std::optional<QString> folder = m_services.pickFolder(this, edit->text()))
        edit->setText(*folder);
}

void CDlgOptions::editRenameExpression()
{
    QString expression = m_renameExpression->text();
    // The editor works on a copy. The edit changes only when the editor returns true.
    if (m_services.expressionEditor(FieldFileName, expression, 0, this))
        m_renameExpression->setText(expression);
}

// Nothing is written until every address passes. The order is then: pages apply, values are
// stored, the desktop entry is updated, and the dialog closes.
void CDlgOptions::accept()
{
    // The Web page opens its home page: anything but a web address is refused before a thing
    // is written, and the user may correct it.
    if (!OptionsRules::isAcceptableHomePage(m_homePage->text())) {
        m_pageList->setCurrentRow(OptionsRules::pageRowForKey(6));
        m_services.showError(this, QLatin1String(kBadHomePage));
        m_homePage->setFocus();
        return;
    }
    // The four service addresses are checked in this order, and the first one refused gets the
    // focus. Contact is not checked here.
    for (QLineEdit *edit : {m_makerSite, m_lookupService, m_lyricsService, m_pictureService}) {
        if (!OptionsRules::isAcceptableServiceAddress(edit->text())) {
            m_pageList->setCurrentRow(OptionsRules::pageRowForKey(6));
            m_services.showError(this, QLatin1String(kBadServiceAddress));
            edit->setFocus();
            return;
        }
    }
    // Each page, including the Tag From Web tab, applies its own settings before the values
    // collected here are stored.
    for (int row = 0; row < m_pages->count(); ++row)
        page(row)->Apply(true);
    collect().store(m_settings);
    // Runs after the settings are stored. A failure only shows a message; the dialog still closes.
    applyShellBox();
    QDialog::accept();
}

// Acts only when the box differs from the desktop's registration at this moment. Add and Remove
// both call registerBrowseWith with the box's state, so a change made elsewhere since the dialog
// opened is not undone unless the box disagrees with it.
void CDlgOptions::applyShellBox()
{
    const bool wanted = m_browseWith->isChecked();
    // The desktop's state now, not at opening: only a box that differs from it acts.
    switch (OptionsRules::shellStep(wanted, m_services.isBrowseWithRegistered())) {
    case OptionsRules::ShellStep::None:
        return;
    case OptionsRules::ShellStep::Add:
    case OptionsRules::ShellStep::Remove:
        if (!m_services.registerBrowseWith(wanted))
            m_services.showError(this, browseWithFailureText());
        return;
    }
}
