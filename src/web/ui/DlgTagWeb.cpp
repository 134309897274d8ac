/*
 * Runs the Tag From Web dialog: a query box (artist, album, database), a record box with paging,
 * value check boxes and a picture, and a track list where the user's files sit beside the record's
 * tracks. run calls OnInitDialog before exec; it scans the scripts on the worker, takes the
 * selected files and pins them, and may search at once. Search and paging go through GoToPage,
 * which runs DoLookup on the worker and then ShowRecord, which rebuilds the genre list, the track
 * table (by placement scores) and the picture. The record and picture live in m_worker's session;
 * the table's rows refer to files by their index in m_files, whose entries become null once Set
 * Tags lets a file go. SetTags and ExportText hand the table and record to TrackTags.
 */
#include "web/ui/DlgTagWeb.h"

#include "platform/browser/PageEngine.h"
#include "settings/SettingIds.h"

#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"
#include "media/StringTable.h"
#include "settings/VarMap.h"
#include "uikit/ControlName.h"
#include "uikit/XInfoTip.h"
#include "web/RecordView.h"
#include "web/TrackTags.h"
#include "web/ui/TrackListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include "uikit/DesktopOpener.h"
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace TagFromWeb {

namespace {

// The first field fillSuggestions asks frequent values for, before FieldArtist.
constexpr int kAlbumArtist = 25;
// At most this many names fill each query's drop-down list.
constexpr int kSuggestions = 10;
constexpr int kBalloonKey = 143001; // any key of ours; the balloon shows one text at a time
constexpr int kBalloonTimeoutMs = 9999;

// Names the widget from its numeric id through ControlName and returns it, so a construction can
// be wrapped in place.
template <class W> W *named(W *widget, int id)
{
    widget->setObjectName(MiscMFC::ControlName(id));
    return widget;
}

QPushButton *button(const QString &text, int id)
{
    auto *b = named(new QPushButton(text), id);
    // Without auto-default, a focused push button does not take Enter, which stays with the Info
    // button made default in makeRecordBox.
    b->setAutoDefault(false);
    return b;
}

QComboBox *editableCombo(int id)
{
    auto *combo = named(new QComboBox, id);
    combo->setEditable(true);
    // Typed text is not added as an item; currentText still reads it.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// Shows the wait cursor while it lives.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QSize storedSize()
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr var;
    // A missing value or one of another type answers an invalid size, which OnInitDialog leaves
    // unused.
    if (!root->LookupVar(SettingIds::TagWebSize.id, var) || var->GetType() != Settings::TypeSize)
        return {};
    const Settings::Size *size = root->Get(SettingIds::TagWebSize);
    return QSize(size->cx, size->cy);
}

// What the placement compares of a selected file.
PlacementFile placementFile(const CMediaFile &file)
{
    PlacementFile out;
    out.fileName = file.GetField(FieldFileName);
    out.title = file.GetField(FieldTitle);
    out.artist = file.GetField(FieldArtist);
    out.album = file.GetField(FieldAlbum);
    out.trackNumber = file.GetField(FieldTrack);
    // A negative length from TrackLengthSeconds is placed as 0 seconds.
    out.seconds = std::max(TrackLengthSeconds(file.GetField(FieldLength)), 0);
    // Files that are not CD tracks compare with track 0.
    out.cdTrack = file.HasFlag(CMediaFile::FlagCdTrack) ? int(file.m_CdTrack.load()) : 0;
    return out;
}

// The record's picture as painted: the colour 252, 252, 252 is see-through, so the dialog shows
// through the near-white margins some covers carry.
QImage framedPicture(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    // Converting to ARGB32 lets each scan line be read as QRgb values and given an alpha.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(0xFC, 0xFC, 0xFC);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the exact colour is cleared; a pixel of 252, 252, 253 stays opaque.
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image;
}

} // namespace

void TagWebDialogHooks::openInBrowser(const QUrl &url)
{
    DesktopOpener::open(url);
}

QString TagWebDialogHooks::saveDialog(QWidget *parent, const QString &proposed)
{
    // Asks with a text-file filter first, then all files, starting at the proposed path.
    return QFileDialog::getSaveFileName(parent, QString(), proposed,
                                        QStringLiteral("Text Files (*.txt);;All Files (*)"));
}

CDlgTagWeb::CDlgTagWeb(TagWebDialogHooks hooks, QWidget *parent, TagWebDbSourceList *sources)
    : QDialog(parent)
    , m_hooks(std::move(hooks))
    , m_worker(sources)
{
    // The dialog's first lookup finds its engine loaded.
    PageEngine::prepare();
    setWindowTitle(QStringLiteral("Tag From Web"));
    setObjectName(QStringLiteral("TagFromWeb"));
    setWindowIcon(QApplication::windowIcon());
    buildControls();
}

// The balloon, the list and the model are deleted here by hand, ahead of the QObject children, in
// the order the comments below need.
CDlgTagWeb::~CDlgTagWeb()
{
    delete m_balloon;
    // The list and its model go before the table they show. The filter goes first: deleting the
    // list sends its viewport events while the list is no longer a scroll area.
    if (m_list)
        m_list->viewport()->removeEventFilter(this);
    delete std::exchange(m_list, nullptr);
    delete m_model;
    m_model = nullptr;
    // Entries Set Tags already released are null and were unpinned then, so each file is unpinned
    // once.
    for (CMediaFile *file : std::as_const(m_files)) {
        if (file)
            file->Unpin();
    }
}

QGroupBox *CDlgTagWeb::makeQueryBox()
{
    m_artistQuery = editableCombo(1078);
    m_albumQuery = editableCombo(1079);
    m_database = named(new QComboBox, 1089);
    m_search = button(QStringLiteral("Search"), 1080);
    auto *query = new QGroupBox(QStringLiteral("Query"));
    auto *queryGrid = new QGridLayout(query);
    queryGrid->addWidget(new QLabel(QStringLiteral("Artist")), 0, 0);
    queryGrid->addWidget(m_artistQuery, 0, 1);
    queryGrid->addWidget(new QLabel(QStringLiteral("Album")), 1, 0);
    queryGrid->addWidget(m_albumQuery, 1, 1);
    queryGrid->addWidget(new QLabel(QStringLiteral("DB")), 2, 0);
    queryGrid->addWidget(m_database, 2, 1);
    // Search sits under the database list at the right; only the control column stretches.
    queryGrid->addWidget(m_search, 3, 1, Qt::AlignRight);
    queryGrid->setColumnStretch(1, 1);
    return query;
}

QGroupBox *CDlgTagWeb::makeRecordBox()
{
    m_artist = named(new QLineEdit, 1004);
    m_album = named(new QLineEdit, 1006);
    m_year = named(new QLineEdit, 1009);
    m_genre = editableCombo(1003);
    // A placeholder until ShowRecord writes the record counter.
    m_counter = named(new QLabel(QStringLiteral("00/00")), 1066);
    m_counter->setAlignment(Qt::AlignCenter);
    m_previous = button(QStringLiteral("<"), 1064);
    m_next = button(QStringLiteral(">"), 1063);
    m_info = named(new QPushButton(QStringLiteral("Info")), 1067);
    // Enter in the dialog opens the record's info page.
    m_info->setDefault(true);
    m_checkArtist = named(new QCheckBox(QStringLiteral("Artist")), 1070);
    m_checkAlbum = named(new QCheckBox(QStringLiteral("Album")), 1071);
    m_checkYear = named(new QCheckBox(QStringLiteral("Year")), 1072);
    m_checkGenre = named(new QCheckBox(QStringLiteral("Genre")), 1073);
    m_checkPicture = named(new QCheckBox(QStringLiteral("Picture")), 1076);
    m_pictureFrame = named(new QWidget, 1069);
    m_pictureFrame->setMinimumSize(110, 110);
    m_pictureRefusal = new QLabel;
    m_pictureRefusal->setObjectName(QStringLiteral("PictureRefusal"));
    m_pictureRefusal->setWordWrap(true);
    m_pictureRefusal->setAlignment(Qt::AlignCenter);
    // The text wraps within the picture's room instead of widening the dialog's right side.
    m_pictureRefusal->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pictureRefusal->hide();
    auto *frameLayout = new QVBoxLayout(m_pictureFrame);
    frameLayout->addWidget(m_pictureRefusal);

    auto *tags = new QGroupBox(QStringLiteral("Tag to Set "));
    auto *tagGrid = new QGridLayout(tags);
    tagGrid->addWidget(new QLabel(QStringLiteral("Please choose one of the Records that matched your query")),
                       0, 0, 1, 4);
    auto *paging = new QHBoxLayout;
    paging->addWidget(m_previous);
    paging->addWidget(m_counter, 1);
    paging->addWidget(m_next);
    paging->addWidget(m_info);
    tagGrid->addLayout(paging, 1, 0, 1, 3);
    const std::pair<QCheckBox *, QWidget *> values[] = {
        {m_checkArtist, m_artist}, {m_checkAlbum, m_album}, {m_checkYear, m_year}, {m_checkGenre, m_genre}};
    // The four checked values fill rows 2 to 5; row ends at 6, where the hint and the picture box
    // share a line.
    int row = 2;
    for (const auto &[box, edit] : values) {
        tagGrid->addWidget(box, row, 0);
        tagGrid->addWidget(edit, row, 1, 1, 2);
        ++row;
    }
    tagGrid->addWidget(new QLabel(QStringLiteral("Uncheck fields that you don't want to be overwritten")),
                       row, 0, 1, 3);
    // The picture frame spans from the paging row down to the last value row (rows 1 to 5).
    tagGrid->addWidget(m_pictureFrame, 1, 3, row - 1, 1);
    tagGrid->addWidget(m_checkPicture, row, 3);
    tagGrid->setColumnStretch(1, 1);
    return tags;
}

void CDlgTagWeb::makeTrackList()
{
    // A placeholder table of three columns whose callbacks answer empty text, so the model has a
    // table before the first record; fillTrackList replaces it.
    m_table = std::make_unique<TrackTable>(
        QList<uint8_t>{FieldTrack, FieldTitle, FieldFileName}, [](int, int) { return QString(); },
        [](int) { return QString(); });
    m_model = new TrackListModel(
        *m_table, {QStringLiteral("#"), QStringLiteral("Track Title"), QStringLiteral("Selected Files")},
        this);
    m_list = named(new TrackListView(m_model), 1005);
    m_list->horizontalHeader()->setStretchLastSection(false);
    // One line a row, as long names are cut rather than wrapped.
    m_list->setWordWrap(false);
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 8 pixels.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    // The last column follows the list's own width, whatever changed it.
    m_list->viewport()->installEventFilter(this);
    m_list->setMinimumHeight(160);
}

void CDlgTagWeb::buildControls()
{
    QGroupBox *query = makeQueryBox();
    QGroupBox *tags = makeRecordBox();
    makeTrackList();
    auto *placeHint =
        named(new QLabel(QStringLiteral(
                  "Place a file next to a track to assign it all checked attributes, or below the "
                  "mark to ignore. Click on a square to edit its content, or uncheck a column to "
                  "ignore.")),
              1077);
    placeHint->setWordWrap(true);
    auto *warning =
        named(new QLabel(QStringLiteral(
                  "Warning: Even though this information is obtained from the web, it may not match "
                  "your files, please make sure that all files are correctly placed, and all fields "
                  "are either containing correct info or unchecked.")),
              1090);
    warning->setWordWrap(true);

    m_setTags = button(QStringLiteral("Set Tags"), 1);
    auto *cancel = button(QStringLiteral("Cancel"), 2);
    m_export = button(QStringLiteral("Export Text"), 1035);
    auto *options = button(QStringLiteral("Options"), 1036);
    auto *help = button(QStringLiteral("Help"), 3);
    m_keepOpen = named(new QCheckBox(QStringLiteral("Keep Open")), 1091);
    m_keepFiles = named(new QCheckBox(QStringLiteral("Keep Files")), 1092);
    m_keepFiles->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(query, 2);
    top->addWidget(tags, 3);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_export);
    bottom->addWidget(options);
    bottom->addWidget(help);
    bottom->addStretch(1);
    bottom->addWidget(m_keepOpen);
    bottom->addWidget(m_keepFiles);
    bottom->addWidget(m_setTags);
    bottom->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(placeHint);
    layout->addWidget(m_list, 1);
    layout->addWidget(warning);
    layout->addLayout(bottom);
    // The layout's hint is the smallest size; the dialog opens at 760 x 620 unless OnInitDialog
    // finds a stored size.
    setMinimumSize(layout->sizeHint());
    resize(760, 620);

    connect(m_search, &QPushButton::clicked, this, [this] { GoToPage(0); });
    // Previous may ask for page -1; GoToPage clamps it to 0.
    connect(m_next, &QPushButton::clicked, this, [this] { GoToPage(record().m_page + 1); });
    connect(m_previous, &QPushButton::clicked, this, [this] { GoToPage(record().m_page - 1); });
    connect(m_info, &QPushButton::clicked, this, &CDlgTagWeb::openInfo);
    connect(m_setTags, &QPushButton::clicked, this, &CDlgTagWeb::SetTags);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &CDlgTagWeb::ExportText);
    connect(options, &QPushButton::clicked, this, [this] {
        if (m_hooks.openOptions)
            m_hooks.openOptions(this);
    });
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_hooks.openHelp)
            m_hooks.openHelp();
    });
    // Keep Files only shows while Keep Open is checked, the only case in which SetTrackTags reads
    // it.
    connect(m_keepOpen, &QCheckBox::toggled, m_keepFiles, &QWidget::setVisible);
    // A file dragged onto the mark row adds a track; the last hand-added one dragged off removes it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // After any reset, such as a drag that adds or removes a track, the two buttons follow
        // whether the table has tracks.
        const bool tracks = m_table && m_table->hasTracks();
        m_setTags->setEnabled(tracks);
        m_export->setEnabled(tracks);
    });
}

void CDlgTagWeb::showError(const QString &text)
{
    // The hook takes the message when given; otherwise a critical message box shows it.
    if (m_hooks.showError)
        m_hooks.showError(text);
    else
        QMessageBox::critical(this, QStringLiteral("Error"), text);
}

bool CDlgTagWeb::OnInitDialog()
{
    // The scan runs the scripts' machines, so it belongs to the worker like every lookup. What
    // the jobs need they take as values: a quit while one runs leaves it to end alone.
    const auto scanned = m_worker.run([](TagWebSession &s) {
        const bool clean = s.sources().ScanScriptFolder();
        QStringList names;
        for (const TagWebDbSource &source : s.sources().sources())
            names << source.m_name;
        // The error text is taken only when the scan did not end clean.
        return std::pair(names, clean ? QString() : s.sources().errors());
    });
    // An empty answer means the worker was lost, and run returns 0 without showing the dialog.
    if (!scanned)
        return false; // the program quits
    const QString errors = scanned->second;
    m_database->clear();
    m_database->addItems(scanned->first);

    const QSize size = storedSize();
    if (size.isValid() && !size.isEmpty())
        resize(size);

    // An empty selection asks the host to select all and then reads the selection again; still
    // empty, the dialog stops with an error.
    m_files = m_hooks.selection ? m_hooks.selection() : QList<CMediaFile *>();
    if (m_files.isEmpty() && m_hooks.selectAll) {
        m_hooks.selectAll();
        m_files = m_hooks.selection ? m_hooks.selection() : QList<CMediaFile *>();
    }
    if (m_files.isEmpty()) {
        showError(Strings::text(kMsgNoFiles));
        return false;
    }
    // The lookups wait in event loops where a change on disk may take a file out of the list and
    // the selection: the dialog keeps its files alive until it lets them go.
    for (CMediaFile *file : std::as_const(m_files))
        file->Pin();
    fillSuggestions();
    // The suggested texts go into the record's queries before any search runs.
    exchangeQueries(true);

    Settings::Setting<bool> autoSearch = Settings::bound(SettingIds::TagWebAutoSearch);
    Settings::Setting<bool> preferredOnly = Settings::bound(SettingIds::TagWebPreferredOnly);
    Settings::Setting<QString> preferred = Settings::bound(SettingIds::TagWebPreferred);
    const QString preferredName = *preferred;
    QString error = errors;
    if (*autoSearch) {
        WaitCursor wait;
        // One balloon over every database the search tries.
        showBalloon();
        // Unless auto-search is limited to the preferred database, the search may go on to other
        // databases.
        const bool fallback = !*preferredOnly;
        const std::optional<QString> searched =
            m_worker.run([preferredName, fallback, errors](TagWebSession &s) {
                return s.OpenSearch(preferredName, fallback, errors);
            });
        m_balloon->Hide(true);
        if (!searched)
            return false;
        // With auto-search the message shown is the one OpenSearch answers; the scan errors are
        // handed to it.
        error = *searched;
    }
    // The list shows whichever database the session ended on.
    m_database->setCurrentIndex(m_worker.session().databaseIndex());
    ShowRecord();
    // ShowRecord may download a picture on the worker; a worker lost there ends the dialog too.
    if (m_worker.lost())
        return false;
    if (!error.isEmpty())
        showError(error);
    return true;
}

int CDlgTagWeb::run()
{
    if (!OnInitDialog())
        return 0;
    return exec();
}

void CDlgTagWeb::fillSuggestions()
{
    QStringList artists, albums;
    if (m_hooks.frequentValues) {
        // Album artists first, then artists, on one list: a name in both shows twice.
        artists = m_hooks.frequentValues(m_files, kAlbumArtist, kSuggestions);
        // With 4 album-artist names, up to 6 artist names are added after them.
        if (artists.size() < kSuggestions)
            artists += m_hooks.frequentValues(m_files, FieldArtist, kSuggestions - int(artists.size()));
        albums = m_hooks.frequentValues(m_files, FieldAlbum, kSuggestions);
    }
    m_artistQuery->clear();
    m_artistQuery->addItems(artists);
    m_albumQuery->clear();
    m_albumQuery->addItems(albums);
    // With no suggestions, value(0) answers empty text and the edit starts empty.
    m_artistQuery->setEditText(artists.value(0));
    m_albumQuery->setEditText(albums.value(0));
}

void CDlgTagWeb::exchangeQueries(bool fromControls)
{
    TagWebRecord &record = m_worker.session().m_record;
    if (fromControls) {
        record.m_artistQuery = m_artistQuery->currentText();
        record.m_albumQuery = m_albumQuery->currentText();
    } else {
        m_artistQuery->setEditText(record.m_artistQuery);
        m_albumQuery->setEditText(record.m_albumQuery);
    }
}

void CDlgTagWeb::showBalloon()
{
    // The balloon is centred on the main window when the hooks give one, otherwise on the dialog;
    // it is made once and reused.
    QWidget *centreOf = m_hooks.mainWindow ? m_hooks.mainWindow : this;
    if (!m_balloon)
        m_balloon = new CXInfoTip(centreOf);
    const QPoint centre = centreOf->mapToGlobal(centreOf->rect().center());
    // The anchor is a 200 x 50 rectangle around that centre.
    m_balloon->Show(MiscMFC::InfoTipRequest(
                        kBalloonKey, QStringLiteral("Connecting... Please Wait."),
                        MiscMFC::TipAtOnce | MiscMFC::TipCoverAnchor | MiscMFC::TipOneLine, kBalloonTimeoutMs)
                        .withAnchor(QRect(centre.x() - 100, centre.y() - 25, 200, 50)));
}

bool CDlgTagWeb::DoLookup(int index, QString *error)
{
    WaitCursor wait;
    showBalloon();
    // Only the index is captured; the lookup reads and fills the session's record.
    const auto looked = m_worker.run([index](TagWebSession &s) {
        QString text;
        const bool found = s.DoLookup(index, &text);
        return std::pair(found, text);
    });
    m_balloon->Hide(true);
    if (!looked)
        return false; // the program quits; the session is the lookup's until it ends
    // The error text is set only when the worker answered.
    if (error)
        *error = looked->second;
    m_database->setCurrentIndex(m_worker.session().databaseIndex());
    return looked->first;
}

void CDlgTagWeb::GoToPage(int page)
{
    // Typed query text is copied into the record first, so the search uses what the user sees.
    exchangeQueries(true);
    TagWebRecord &record = m_worker.session().m_record;
    record.m_page = std::max(page, 0);
    QString error;
    if (!DoLookup(m_database->currentIndex(), &error)) {
        // With the worker lost the record is left alone, as the lookup may still own it.
        if (m_worker.lost())
            return;
        // A failed lookup clears the result and its total so ShowRecord shows an empty record,
        // then the error is shown.
        record.ClearResult();
        record.m_total = 0;
        ShowRecord();
        showError(error);
        return;
    }
    ShowRecord();
}

// The record's tracks with the files placed beside them, in a new table.
void CDlgTagWeb::fillTrackList(const RecordView &view)
{
    const TagWebRecord &record = m_worker.session().m_record;
    auto table = std::make_unique<TrackTable>(
        view.columns,
        [this](int file, int row) {
            // value() answers null for an index out of range or a released file, which gives empty
            // text.
            const CMediaFile *f = m_files.value(file);
            return f ? f->GetField(row) : QString();
        },
        [this](int file) {
            const CMediaFile *f = m_files.value(file);
            return f ? f->GetField(FieldFileName) + QLatin1Char('.') + f->GetField(FieldExtension)
                     : QString();
        });
    QList<PlacementTrack> tracks;
    for (int t = 0; t < record.m_tracks.size(); ++t) {
        const TrackValues empty;
        const TrackValues &values = record.m_tracks[t] ? *record.m_tracks[t] : empty;
        // The title comes from column 1 of the view's row; value() answers empty when the row has
        // no such cell.
        tracks << PlacementTrack{values.value(FieldTrack), view.cells[t].value(1), values.value(FieldArtist),
                                 values.value(FieldLength)};
    }
    // Files Set Tags let go of (Keep Open without Keep Files) take no part any more.
    QList<PlacementFile> files;
    QList<int> fileIndex;
    // Released files are left out and fileIndex maps positions back: m_files [A, null, C] gives
    // files [A, C] and fileIndex [0, 2], so placed file 1 is m_files index 2.
    for (int f = 0; f < m_files.size(); ++f) {
        if (m_files[f]) {
            files << placementFile(*m_files[f]);
            fileIndex << f;
        }
    }
    {
        WaitCursor wait;
        Placement placement =
            AssignFiles(PlacementScores(tracks, record.m_artist, record.m_album, files), int(files.size()));
        for (int &f : placement.fileOfTrack)
            f = f < 0 ? f : fileIndex[f];
        for (int &f : placement.belowMark)
            f = fileIndex[f];
        table->Fill(view.cells, placement);
    }
    // The model moves to the new table before the old one is destroyed by the assignment, so it
    // never shows a deleted table.
    m_model->setTable(*table, view.headers);
    m_table = std::move(table);
    // A new table means new contents, so every column is measured again.
    AdjustColumns(false);
}

// Downloads the record's picture for the frame; whether there is one to write.
bool CDlgTagWeb::showPicture()
{
    const TagWebRecord &record = m_worker.session().m_record;
    // Image and refusal text are cleared on every record, so an earlier record's picture never
    // stays.
    m_image = QImage();
    m_pictureRefusal->hide();
    bool picture = false;
    if (!record.m_picUrl.isEmpty()) {
        const std::optional<bool> downloaded =
            m_worker.run([](TagWebSession &s) { return s.DownloadPicture(); });
        // A lost worker counts as no picture.
        if (!downloaded)
            return false;
        picture = *downloaded;
        const CSmartBuffer &bytes = m_worker.session().m_picture;
        if (picture)
            m_image = framedPicture(
                QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
        // Only a picture that downloaded and also decoded can be written.
        picture = picture && !m_image.isNull();
        // A picture the lookup may not fetch is not simply missing: say why in its place.
        const QString &refusal = m_worker.session().m_pictureRefusal;
        if (!refusal.isEmpty()) {
            const QString text = QStringLiteral("Picture refused: ") + refusal;
            m_pictureRefusal->setText(text);
            m_pictureRefusal->setToolTip(text + QLatin1Char('\n') + record.m_picUrl);
            m_pictureRefusal->show();
        }
    }
    return picture;
}

void CDlgTagWeb::ShowRecord()
{
    // Repainting is held off while the controls and the table refill, then update() repaints once,
    // picture included.
    setUpdatesEnabled(false);
    Settings::Setting<bool> joined = Settings::bound(SettingIds::TagWebJoinedGenres);
    const TagWebRecord &record = m_worker.session().m_record;
    const RecordView view = BuildRecordView(record, *joined);
    m_counter->setText(view.counter);
    m_genre->clear();
    m_genre->addItems(view.genres);
    // An index is chosen only when there are genres; the edit text is then set to the view's genre
    // text either way.
    if (!view.genres.isEmpty())
        m_genre->setCurrentIndex(view.genreIndex);
    m_genre->setEditText(view.genreText);
    m_artist->setText(record.m_artist);
    m_album->setText(record.m_album);
    m_year->setText(record.m_year);

    fillTrackList(view);
    const bool picture = showPicture();
    // The picture check box is enabled and checked exactly when there is a picture to write.
    m_checkPicture->setEnabled(picture);
    m_checkPicture->setChecked(picture);

    m_setTags->setEnabled(view.setTags);
    m_export->setEnabled(view.setTags);
    m_previous->setEnabled(view.previous);
    m_next->setEnabled(view.next);
    m_info->setEnabled(view.info);
    m_checkArtist->setChecked(view.artist);
    m_checkAlbum->setChecked(view.album);
    m_checkYear->setChecked(view.year);
    m_checkGenre->setChecked(view.genre);
    setUpdatesEnabled(true);
    update();
}

void CDlgTagWeb::AdjustColumns(bool resizeOnly)
{
    if (!m_list)
        return;
    QHeaderView *header = m_list->horizontalHeader();
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    // A resize reuses the measured widths unless the column count changed.
    if (!resizeOnly || m_contentWidths.size() != columns) {
        m_contentWidths.clear();
        for (int c = 0; c < columns; ++c) {
            // Each column's measure is the wider of its cells' hint and its header's hint; the
            // section gets that measure capped.
            const int content = std::max(static_cast<QAbstractItemView *>(m_list)->sizeHintForColumn(c),
                                         header->sectionSizeHint(c));
            m_contentWidths << content;
            header->resizeSection(c, CappedColumnWidth(content));
        }
    }
    const int last = columns - 1;
    // The last column's width comes from its measured width, the viewport's width and where the
    // column starts.
    header->resizeSection(last, LastColumnWidth(m_contentWidths[last], m_list->viewport()->width(),
                                                header->sectionViewportPosition(last)));
}

void CDlgTagWeb::openInfo()
{
    // Surrounding blanks are dropped before the address is parsed.
    const QUrl url(record().m_url.trimmed());
    // The address comes from the web: only web pages are opened, never a local file or program.
    if (url.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return;
    m_hooks.openUrl(url);
}

void CDlgTagWeb::SetTags()
{
    TagWebRecord &record = m_worker.session().m_record;
    // The values as edited in the dialog go into the record, so Set Tags writes what the user
    // sees.
    record.m_artist = m_artist->text();
    record.m_album = m_album->text();
    record.m_year = m_year->text();
    SetTagsChoice choice;
    choice.album = m_checkAlbum->isChecked();
    choice.artist = m_checkArtist->isChecked();
    choice.year = m_checkYear->isChecked();
    choice.genre = m_checkGenre->isChecked();
    choice.picture = m_checkPicture->isChecked();
    choice.genreText = m_genre->currentText();
    choice.keepOpen = m_keepOpen->isChecked();
    choice.keepFiles = m_keepFiles->isChecked();

    QList<int> written;
    // The placed files are listed before SetTrackTags runs, because with Keep Open and without
    // Keep Files it releases their rows and the rows no longer name them.
    for (int r = 0; r < m_table->trackCount(); ++r) {
        if (m_table->rows()[r].file != TrackTable::kNoFile)
            written << m_table->rows()[r].file;
    }
    SetTrackTags(*m_table, record, m_worker.session().m_picture, choice,
                 [this](int file) { return m_files.value(file); });
    if (choice.keepOpen && !choice.keepFiles) {
        for (const int file : written) {
            // Each released file is taken out of m_files and unpinned, so later placements leave
            // it out.
            if (file >= 0 && file < m_files.size() && m_files[file])
                std::exchange(m_files[file], nullptr)->Unpin();
        }
    }
    m_model->reload();

    // With more than one genre item, the setting stores whether the last item was the chosen one;
    // ShowRecord passes it to BuildRecordView.
    if (m_genre->count() > 1) {
        Settings::Setting<bool> joined = Settings::bound(SettingIds::TagWebJoinedGenres);
        *joined = m_genre->currentIndex() == m_genre->count() - 1;
    }
    // The dialog's size is stored on each Set Tags, and OnInitDialog opens at it next time.
    Settings::Setting<Settings::Size> size = Settings::bound(SettingIds::TagWebSize);
    *size = Settings::Size{width(), height()};
    // With Keep Open the dialog stays for the next record.
    if (!choice.keepOpen)
        accept();
}

void CDlgTagWeb::ExportText()
{
    const TagWebRecord &record = m_worker.session().m_record;
    if (record.m_tracks.isEmpty())
        return;
    // The proposed name is "Artist - Album.txt" from the edited texts, made valid with folder
    // separators replaced.
    QString name = m_artist->text() + QStringLiteral(" - ") + m_album->text() + QStringLiteral(".txt");
    Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);
    const CMediaFile *first = nullptr;
    for (const CMediaFile *file : m_files) {
        if (file) {
            first = file;
            break;
        }
    }
    // It is proposed in the folder of the first file still held, or bare when none is held.
    const QString folder = first ? first->GetField(FieldLocation) : QString();
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString path = m_hooks.saveFileName(this, proposed);
    if (path.isEmpty())
        return;
    // A copy takes the edited values, so the export matches the controls without changing the
    // session's record.
    TagWebRecord shown = record;
    shown.m_artist = m_artist->text();
    shown.m_album = m_album->text();
    shown.m_year = m_year->text();
    const QByteArray text = ExportRecordText(shown, m_genre->currentText(), *m_table);
    // A new copy replaces the old file only once it is whole.
    QSaveFile file(path);
    // A short write or a failed commit leaves any old file as it was and shows one error.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        showError(QStringLiteral("Could not write to file"));
}

void CDlgTagWeb::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    if (m_image.isNull() || !m_pictureFrame)
        return;
    const QRect frame(m_pictureFrame->mapTo(this, QPoint(0, 0)), m_pictureFrame->size());
    // The picture gets the frame less 5 pixels each way and keeps its aspect: a 500 x 300 image in
    // a 110 x 110 frame is drawn 105 x 63, centred on the frame.
    const QSize room(std::max(frame.width() - 5, 1), std::max(frame.height() - 5, 1));
    const QSize fitted = m_image.size().scaled(room, Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(frame.center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

bool CDlgTagWeb::eventFilter(QObject *watched, QEvent *event)
{
    // Any resize of the list's viewport, not only the dialog's, resizes the last column from the
    // widths already measured.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize)
        AdjustColumns(true);
    return QDialog::eventFilter(watched, event);
}

} // namespace TagFromWeb
