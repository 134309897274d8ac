#include "uikit/OptionsTab.h"

namespace {

OptionsTab::Factory &tagFromWeb()
{
    static OptionsTab::Factory factory; // set once at start-up, read on the UI thread
    return factory;
}

} // namespace

OptionsTab::OptionsTab(QWidget *parent)
    : QWidget(parent)
{}

void OptionsTab::Apply(bool)
{}

void OptionsTab::setTagFromWebFactory(Factory factory)
{
    tagFromWeb() = std::move(factory);
}

const OptionsTab::Factory &OptionsTab::tagFromWebFactory()
{
    return tagFromWeb();
}
