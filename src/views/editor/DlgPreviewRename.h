#pragma once

#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QDialog>

#include <vector>

class CMediaFile;
class QCheckBox;
class QTableView;
class RenamePreviewModel;

// "Rename or Move files": before several files are renamed or moved by an expression, the list
// of each file's current and new name, computed as rows come into view. OK confirms; it also
// keeps the dialog's size, the "Show complete paths" choice and the two column widths for the
// next time (Cancel keeps nothing). UI thread only.
class CDlgPreviewRename final : public QDialog {
    Q_OBJECT
public:
    CDlgPreviewRename(const QString &expression, std::vector<CMediaFile *> files, QWidget *parent = nullptr,
                      const Settings::RootPtr &settings = Settings::GetSettings());
    ~CDlgPreviewRename() override;

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Settings::Setting<Settings::Size> m_size{SettingIds::PreviewSize};
    Settings::Setting<bool> m_showPaths{SettingIds::PreviewShowPaths};
    Settings::Setting<int> m_currentWidth{SettingIds::PreviewCurrentWidth};
    Settings::Setting<int> m_newWidth{SettingIds::PreviewNewWidth};
    bool m_hasStoredSize = false;
    bool m_firstShow = true;

    RenamePreviewModel *m_model = nullptr;
    QTableView *m_list = nullptr;
    QCheckBox *m_completePaths = nullptr;
};
