#include "web/ui/DlgTagFromWebSettingsTab.h"

#include "platform/threads/HandOff.h"
#include "platform/threads/LeftAlone.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "uikit/ControlName.h"
#include "web/TagWebDb.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QMetaObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <thread>

namespace TagFromWeb {

namespace {

// A drop-down list that tells its page before it first opens.
class DropDownCombo final : public QComboBox {
public:
    explicit DropDownCombo(std::function<void()> beforeOpen)
        : m_beforeOpen(std::move(beforeOpen))
    {}
    void showPopup() override
    {
        if (m_beforeOpen)
            m_beforeOpen();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_beforeOpen;
};

// The preferred-database list's last item while the scripts are read; it cannot be chosen.
constexpr const char kReading[] = "Reading the lookup scripts...";

template <class W> W *namedOnTab(W *widget, int id)
{
    widget->setObjectName(MiscMFC::ControlName(id));
    return widget;
}

} // namespace

void ExchangeComboText(bool save, QComboBox *combo, QString *value)
{
    if (!combo || !value)
        return;
    if (save) {
        *value = combo->currentText();
        return;
    }
    int index = combo->findText(*value, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(*value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

CDlgTagFromWebSettingsTab::CDlgTagFromWebSettingsTab(QWidget *parent)
    : OptionsTab(parent)
{
    m_autoCdInfo =
        namedOnTab(new QCheckBox(QStringLiteral(
                  "Automatically get CD info from an online service when an audio CD is selected")),
              1046);
    m_preferred = namedOnTab(new DropDownCombo([this] { fillDatabaseList(); }), 1261);
    m_region = namedOnTab(new QComboBox, 1262);
    m_region->addItems({QStringLiteral("Default"), QStringLiteral("US"), QStringLiteral("UK"),
                        QStringLiteral("CA"), QStringLiteral("DE"), QStringLiteral("FR"),
                        QStringLiteral("JP")});
    m_autoSearch = namedOnTab(new QCheckBox(QStringLiteral("Auto-search when Tag From Web is opened")), 1251);
    m_preferredOnly = namedOnTab(new QCheckBox(QStringLiteral("Limit auto-search to preferred DB only")), 1252);
    m_separator = namedOnTab(new QComboBox, 1263);
    m_separator->addItems({QStringLiteral("; "), QStringLiteral("/"), QStringLiteral("|")});

    auto *group = new QGroupBox(QStringLiteral("Tag From Web"));
    auto *form = new QFormLayout(group);
    form->addRow(m_autoCdInfo);
    form->addRow(QStringLiteral("Preferred DB"), m_preferred);
    form->addRow(QStringLiteral("Amazon DB region"), m_region);
    form->addRow(m_autoSearch);
    form->addRow(m_preferredOnly);
    form->addRow(QStringLiteral("Separator for multiple values"), m_separator);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(group);
    column->addStretch(1);
    Apply(false);
}

CDlgTagFromWebSettingsTab::~CDlgTagFromWebSettingsTab()
{
    m_scanStop.request_stop();
}

void CDlgTagFromWebSettingsTab::fillDatabaseList()
{
    if (m_databasesAsked)
        return;
    m_databasesAsked = true;
    m_preferred->addItem(QString::fromLatin1(kReading));
    if (auto *model = qobject_cast<QStandardItemModel *>(m_preferred->model()))
        model->item(m_preferred->count() - 1)->setEnabled(false);
    m_preferred->setCursor(Qt::BusyCursor);
    // The list is the program's one list, scanned once: a scan given up when the page closes
    // leaves it to be scanned again at its next use. A script may hold its thread in one long
    // step that no stop request reaches: the page never waits for it, and the thread holds
    // nothing of the page's but a guarded pointer, read only on the page's thread.
    m_scanStop = std::stop_source();
    const QPointer<CDlgTagFromWebSettingsTab> page(this);
    std::thread([page, stop = m_scanStop.get_token()] {
        const platform::LeftAloneTicket ticket;
        TagWebDbSourceList &list = g_TagWebDbSources();
        list.ScanScriptFolder(QString(), stop);
        if (stop.stop_requested())
            return;
        QStringList names;
        for (const TagWebDbSource &source : list.sources())
            names << source.m_name;
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([page, names] {
                                      if (page)
                                          page->showDatabases(names);
                                  }),
                                  Qt::QueuedConnection);
    }).detach();
}

void CDlgTagFromWebSettingsTab::showDatabases(const QStringList &names)
{
    QString kept = m_preferred->currentText();
    const bool open = m_preferred->view()->isVisible();
    m_preferred->clear();
    m_preferred->addItems(names);
    // A name no database has any more stays chosen, so opening the list never changes the setting.
    ExchangeComboText(false, m_preferred, &kept);
    m_preferred->unsetCursor();
    // An open list is opened again, at the size of its new items.
    if (open) {
        m_preferred->hidePopup();
        m_preferred->showPopup();
    }
}

void CDlgTagFromWebSettingsTab::Apply(bool store)
{
    Settings::Setting<bool> autoCdInfo = Settings::bound(SettingIds::AutoCdInfo);
    Settings::Setting<bool> autoSearch = Settings::bound(SettingIds::TagWebAutoSearch);
    Settings::Setting<bool> preferredOnly = Settings::bound(SettingIds::TagWebPreferredOnly);
    Settings::Setting<QString> region = Settings::bound(SettingIds::TagWebRegion);
    Settings::Setting<QString> separator = Settings::bound(SettingIds::TagWebSeparator);
    Settings::Setting<QString> preferred = Settings::bound(SettingIds::TagWebPreferred);
    const std::pair<QCheckBox *, bool *> boxes[] = {{m_autoCdInfo, autoCdInfo.value()},
                                                    {m_autoSearch, autoSearch.value()},
                                                    {m_preferredOnly, preferredOnly.value()}};
    for (const auto &[box, value] : boxes) {
        if (store)
            *value = box->isChecked();
        else
            box->setChecked(*value);
    }
    ExchangeComboText(store, m_preferred, preferred.value());
    ExchangeComboText(store, m_region, region.value());
    ExchangeComboText(store, m_separator, separator.value());
}

} // namespace TagFromWeb
