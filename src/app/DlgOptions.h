#pragma once

#include "OptionsServices.h"
#include "OptionsValues.h"
#include "settings/VarMap.h"

#include <QDialog>

class OptionsTab;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;

// The modal Options dialog: the page names on the left, the chosen page beside them. The pages
// General, Filenames, Web and Shell are the dialog's own; Tag From Web is the web-lookup layer's
// (empty until that layer registers it). Opening fills every control from the settings; OK
// writes them back page by page, and adds or removes the folder action when its box changed;
// Cancel writes nothing. Controls are named "c<id>". UI thread only.
class CDlgOptions final : public QDialog {
    Q_OBJECT
public:
    // Page keys callers pass: 0 the Tools menu, 5 the Tag From Web dialog.
    static constexpr int kGeneralKey = 0;
    static constexpr int kTagFromWebKey = 5;

    CDlgOptions(const Settings::RootPtr &settings, int pageKey, QWidget *parent = nullptr,
                OptionsServices services = OptionsServices::current());

    OptionsTab *page(int row) const;

    // The folder action failed: the text the user is shown.
    static QString browseWithFailureText();

public slots:
    void accept() override;

private:
    OptionsTab *makeGeneralPage();
    OptionsTab *makeFilenamesPage();
    OptionsTab *makeWebPage();
    OptionsTab *makeShellPage();
    void addPage(const QString &name, OptionsTab *page);
    void load(const OptionsValues &values);
    OptionsValues collect() const;
    void browseFolderInto(QLineEdit *edit);
    void editRenameExpression();
    void applyShellBox();

    Settings::RootPtr m_settings;
    OptionsServices m_services;
    QListWidget *m_pageList;
    QStackedWidget *m_pages;
    bool m_registeredAtOpen = false;

    QCheckBox *m_autoUpdate = nullptr;
    QCheckBox *m_autoSuggest = nullptr;
    QLineEdit *m_startFolders = nullptr;
    QRadioButton *m_keepStartFolders = nullptr;
    QRadioButton *m_rememberFolders = nullptr;
    QButtonGroup *m_caseRadios = nullptr;
    QCheckBox *m_anyFileType = nullptr;
    QLineEdit *m_renameExpression = nullptr;
    QLineEdit *m_moveFolder = nullptr;
    QCheckBox *m_deleteEmptyParents = nullptr;
    QCheckBox *m_copyAcrossDrives = nullptr;
    QLineEdit *m_emptyFolderFiles = nullptr;
    QLineEdit *m_emptyFolderTypes = nullptr;
    QLineEdit *m_homePage = nullptr;
    QLineEdit *m_makerSite = nullptr;
    QLineEdit *m_lookupService = nullptr;
    QLineEdit *m_lyricsService = nullptr;
    QLineEdit *m_pictureService = nullptr;
    QLineEdit *m_contact = nullptr;
    QCheckBox *m_smallPictures = nullptr;
    QCheckBox *m_localLookups = nullptr;
    QCheckBox *m_browseWith = nullptr;
    QCheckBox *m_browseWithSubfolders = nullptr;
};
