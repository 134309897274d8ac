#pragma once

#include "uikit/OptionsTab.h"

#include <QStringList>

#include <memory>
#include <stop_token>

class QCheckBox;
class QComboBox;

namespace TagFromWeb {

// Loads a combo box from a setting's text (choosing the equal item, added when missing) or
// stores its text into the setting.
void ExchangeComboText(bool save, QComboBox *combo, QString *value);

// The Tag From Web page of the Options dialog: automatic CD lookups, the preferred database, the
// automatic search and the separator of several values. The preferred-database list is filled
// with every database's name the first time it drops down: each script file is run to name its
// databases, which may take each its whole time-out, so a worker reads them while the list says
// so. UI thread only; the reading never holds it: a page that closes first leaves the reading to
// end alone.
class CDlgTagFromWebSettingsTab final : public OptionsTab {
    Q_OBJECT
public:
    explicit CDlgTagFromWebSettingsTab(QWidget *parent = nullptr);
    ~CDlgTagFromWebSettingsTab() override;

    void Apply(bool store) override;

    // Starts reading the names of all databases into the preferred-database list (once per
    // page); the list shows them when the reading ends.
    void fillDatabaseList();

private:
    QCheckBox *m_autoCdInfo;
    QComboBox *m_preferred;
    QComboBox *m_region;
    QCheckBox *m_autoSearch;
    QCheckBox *m_preferredOnly;
    QComboBox *m_separator;
    bool m_databasesAsked = false;
    // Asks the reading to stop when the page goes; the reading is never waited for.
    std::stop_source m_scanStop{std::nostopstate};

    void showDatabases(const QStringList &names);
};

} // namespace TagFromWeb
