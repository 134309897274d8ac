#pragma once

#include "uikit/OptionsTab.h"

class QCheckBox;
class QComboBox;

namespace TagFromWeb {

// Loads a combo box from a setting's text (choosing the equal item, added when missing) or
// stores its text into the setting.
void ExchangeComboText(bool save, QComboBox *combo, QString *value);

// The Tag From Web page of the Options dialog: automatic CD lookups, the preferred database, the
// automatic search and the separator of several values. The preferred-database list is filled
// with every database's name the first time it drops down. UI thread only.
class CDlgTagFromWebSettingsTab final : public OptionsTab {
    Q_OBJECT
public:
    explicit CDlgTagFromWebSettingsTab(QWidget *parent = nullptr);

    void Apply(bool store) override;

    // Fills the preferred-database list with the names of all databases (once per page).
    void fillDatabaseList();

private:
    QCheckBox *m_autoCdInfo;
    QComboBox *m_preferred;
    QComboBox *m_region;
    QCheckBox *m_autoSearch;
    QCheckBox *m_preferredOnly;
    QComboBox *m_separator;
    bool m_databasesFilled = false;
};

} // namespace TagFromWeb
