#pragma once

#include "transcoding/EncoderSettings.h"
#include "uikit/TabCtrlPages.h"

#include <functional>
#include <memory>

class CCtrlOptionTree;
class OptionTreeView;

namespace Transcoding {

// The encoder tabs of the converter dialog: "mp3", "wma", "wav", one settings page each; the
// selected tab is the encoder type. The pages belong to this control and die with it. A page is
// built when first shown: by a load with the loaded values, by the user's tab change with the
// encoder's last-used text. UI thread only.
class CCtrlEncoderSettings : public MiscMFC::CTabCtrlPages {
    Q_OBJECT
public:
    static constexpr int kTypes = 3;
    // Gives the last-used text of an encoder type (setting 20020 + type).
    using SavedText = std::function<QString(int type)>;

    explicit CCtrlEncoderSettings(QWidget *parent = nullptr);
    ~CCtrlEncoderSettings() override;

    void setSavedText(SavedText source) { m_savedText = std::move(source); }

    // store: the current page's shown rows over the values it was loaded with, as that encoder's
    // record. Load: selects the record's page and shows its values.
    void ExchangeSettings(bool store, EncoderSettings *settings);
    void UpdateDescription();

    int currentType() const { return currentIndex(); }
    // The settings page of an encoder type; null for a type without one.
    CCtrlOptionTree *tree(int type) const;

private:
    struct Page;
    void addPages();
    void onTabChanged(int index);
    // Builds the page when it is empty and puts `values` into it.
    void buildPage(int type, const EncoderSettings &values);

    std::unique_ptr<Page[]> m_pages;
    bool m_pagesAdded = false;
    bool m_loading = false;
    SavedText m_savedText;
};

} // namespace Transcoding
