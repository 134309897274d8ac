#pragma once

#include <QWidget>

#include <functional>

// One page of the Options dialog. The dialog fills each page from the settings when it opens;
// on OK it calls Apply(true) on every page, in list order, before it writes its own pages.
// Cancel calls nothing, so a page writes nothing then. UI thread only.
class OptionsTab : public QWidget {
    Q_OBJECT
public:
    explicit OptionsTab(QWidget *parent = nullptr);

    // store: write the page's controls to its settings; otherwise fill the controls in.
    virtual void Apply(bool store);

    // The Tag From Web page comes from the web-lookup layer, which registers how to make it at
    // start-up (loaded from its settings); until then the dialog shows an empty page.
    using Factory = std::function<OptionsTab *(QWidget *parent)>;
    static void setTagFromWebFactory(Factory factory);
    static const Factory &tagFromWebFactory();
};
