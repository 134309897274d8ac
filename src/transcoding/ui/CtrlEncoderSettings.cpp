/*
 * Keeps one Page per encoder type: an option tree, its view, and the values last put into it. The
 * tabs are added on the first load. A load selects and fills one page, and a user's tab change
 * fills an unbuilt page from the saved text. A store reads the current page back. m_loading keeps
 * onTabChanged out of tab changes made by the code itself.
 */
#include "transcoding/ui/CtrlEncoderSettings.h"

#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderSettingsTree.h"
#include "transcoding/ui/ConverterText.h"
#include "transcoding/ui/OptionTreeView.h"

#include <QApplication>

namespace Transcoding {

struct CCtrlEncoderSettings::Page {
    std::unique_ptr<CCtrlOptionTree> tree = std::make_unique<CCtrlOptionTree>();
    OptionTreeView *view = nullptr;
    bool built = false;
    // The values last put into the page: what its hidden rows and row-less keys store.
    EncoderSettings loaded;
};

CCtrlEncoderSettings::CCtrlEncoderSettings(QWidget *parent)
    : CTabCtrlPages(parent)
    , m_pages(std::make_unique<Page[]>(kTypes))
{
    connect(this, &QTabWidget::currentChanged, this, &CCtrlEncoderSettings::onTabChanged);
}

// The views go with the widget tree, before the trees they paint.
CCtrlEncoderSettings::~CCtrlEncoderSettings()
{
    for (int type = 0; type < kTypes; ++type)
        delete m_pages[type].view;
}

CCtrlOptionTree *CCtrlEncoderSettings::tree(int type) const
{
    return type >= 0 && type < kTypes ? m_pages[type].tree.get() : nullptr;
}

void CCtrlEncoderSettings::addPages()
{
    static const char *const titles[kTypes] = {"mp3", "wma", "wav"};
    // AddPage and the tab switches below can change the current tab. m_loading stops onTabChanged
    // from building a page from saved text meanwhile.
    m_loading = true;
    for (int type = 0; type < kTypes; ++type) {
        m_pages[type].view = new OptionTreeView(m_pages[type].tree.get());
        AddPage(QLatin1String(titles[type]), m_pages[type].view);
    }
    m_loading = false;
    m_pagesAdded = true;
}

void CCtrlEncoderSettings::buildPage(int type, const EncoderSettings &values)
{
    Page &page = m_pages[type];
    // The tree's rows are filled only once per page, under a wait cursor. Later loads only put
    // values into them.
    if (!page.built) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        FillEncoderSettingsTree(*page.tree, type);
        QApplication::restoreOverrideCursor();
        page.built = true;
    }
    page.loaded = values;
    // The page's own type wins over the record's, so the stored record always matches the page
    // that holds it.
    page.loaded.type = type;
    PutEncoderSettings(*page.tree, page.loaded);
}

void CCtrlEncoderSettings::ExchangeSettings(bool store, EncoderSettings *settings)
{
    if (store) {
        const int type = currentType();
        if (type < 0 || type >= kTypes)
            return;
        Page &page = m_pages[type];
        *settings = page.built ? page.loaded : DefaultEncoderSettings(type);
        settings->type = type;
        if (page.built)
            ReadEncoderSettings(*page.tree, *settings);
        return;
    }
    if (!m_pagesAdded)
        addPages();
    // A record with an out-of-range type opens the first page, "mp3".
    const int type = settings->type >= 0 && settings->type < kTypes ? settings->type : 0;
    m_loading = true;
    ShowPage(type);
    m_loading = false;
    buildPage(type, *settings);
    UpdateDescription();
}

void CCtrlEncoderSettings::UpdateDescription()
{
    const int type = currentType();
    CCtrlOptionTree *page = tree(type);
    if (!page)
        return;
    QString name, about;
    GetEncoderInfo(type, &name, &about);
    page->SetDefaultInfo(true, name, about);
}

void CCtrlEncoderSettings::onTabChanged(int index)
{
    if (m_loading || index < 0 || index >= kTypes)
        return;
    // A page first opened by the user starts from that encoder's last-used text. Without a source
    // it gets the defaults.
    if (!m_pages[index].built)
        buildPage(index, LoadEncoderText(index, m_savedText ? m_savedText(index) : QString()));
    UpdateDescription();
}

} // namespace Transcoding
