#pragma once

#include "web/TagWebWorker.h"
#include "web/TrackPlacement.h"

#include <QDialog>
#include <QImage>
#include <QList>

#include <functional>
#include <memory>

class CMediaFile;
class CXInfoTip;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;

namespace TagFromWeb {

struct RecordView;
class TrackListModel;
class TrackListView;

// What the dialog asks of the program around it; the frame fills these in. An empty error hook
// falls back to a message box; the browser and the save dialog are the desktop's own until
// replaced.
struct TagWebDialogHooks {
    std::function<QList<CMediaFile *>()> selection; // the editor's selection, in order
    std::function<void()> selectAll;                // Select All in the file list
    // The distinct values of an attribute over the files, most frequent first, at most `maximum`.
    std::function<QStringList(const QList<CMediaFile *> &files, int attribute, int maximum)> frequentValues;
    std::function<void(QWidget *parent)> openOptions; // the Options dialog at the Tag From Web page
    std::function<void()> openHelp;
    std::function<void(const QString &text)> showError;
    std::function<void(const QUrl &url)> openUrl = openInBrowser;
    // The file Export Text writes to, offered `proposed`; empty when the user cancels.
    std::function<QString(QWidget *parent, const QString &proposed)> saveFileName = saveDialog;
    QWidget *mainWindow = nullptr; // the "Connecting..." balloon is centred on it

    static void openInBrowser(const QUrl &url);
    static QString saveDialog(QWidget *parent, const QString &proposed);
};

// The Tag From Web dialog: looks the selected files' record up in the tag databases, shows it
// with its tracks, picture and the files placed beside the tracks, and writes the chosen values
// into the files on Set Tags (saved later, as every edit). The lookups run on a worker the
// dialog owns while the dialog waits without taking input. UI thread only.
class CDlgTagWeb final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTagWeb(TagWebDialogHooks hooks, QWidget *parent = nullptr,
                        TagWebDbSourceList *sources = nullptr);
    ~CDlgTagWeb() override;

    // Fills the dialog and makes the opening search. False, after message 143, when there are
    // no files to work on, and when the program quits during its lookups: the dialog is not to
    // be shown then.
    bool OnInitDialog();
    // OnInitDialog, then the modal loop; 0 without files.
    int run();

    bool DoLookup(int index, QString *error);
    void GoToPage(int page);
    void ShowRecord();
    void SetTags();
    void ExportText();
    void AdjustColumns(bool resizeOnly);

    const TagWebRecord &record() { return m_worker.session().m_record; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QGroupBox *makeQueryBox();
    QGroupBox *makeRecordBox();
    void makeTrackList();
    void fillTrackList(const RecordView &view);
    bool showPicture();
    void fillSuggestions();
    void showError(const QString &text);
    void showBalloon();
    void exchangeQueries(bool fromControls);
    void openInfo();

    TagWebDialogHooks m_hooks;
    TagWebWorker m_worker;
    std::unique_ptr<TrackTable> m_table;
    QList<CMediaFile *> m_files; // pinned; null once Set Tags let a file go
    QImage m_image;
    QList<int> m_contentWidths;

    QComboBox *m_artistQuery = nullptr;
    QComboBox *m_albumQuery = nullptr;
    QComboBox *m_database = nullptr;
    QPushButton *m_search = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_album = nullptr;
    QLineEdit *m_year = nullptr;
    QComboBox *m_genre = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_info = nullptr;
    QWidget *m_pictureFrame = nullptr;
    QLabel *m_pictureRefusal = nullptr; // in the frame: why the record's picture was not fetched
    QCheckBox *m_checkArtist = nullptr;
    QCheckBox *m_checkAlbum = nullptr;
    QCheckBox *m_checkYear = nullptr;
    QCheckBox *m_checkGenre = nullptr;
    QCheckBox *m_checkPicture = nullptr;
    TrackListModel *m_model = nullptr;
    TrackListView *m_list = nullptr;
    QPushButton *m_setTags = nullptr;
    QPushButton *m_export = nullptr;
    QCheckBox *m_keepOpen = nullptr;
    QCheckBox *m_keepFiles = nullptr;
    CXInfoTip *m_balloon = nullptr;
};

} // namespace TagFromWeb
