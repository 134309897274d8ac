/*
 * Holds one process-wide set of services for the Options dialog that start-up and tests fill in,
 * and builds a default for each member. `current` copies the registered set and fills each unset
 * member from a freshly built default set, so a registered service always wins. `registeredOnly`
 * returns the set without defaults, so a check can see what start-up left unset.
 */
#include "OptionsServices.h"

#include "BrowseWith.h"
#include "HelpPages.h"
#include "fields/Fields.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "uikit/DialogGetText.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

OptionsServices &registered()
{
    // A function-local static, built on first use.
    static OptionsServices services; // filled at start-up, read on the UI thread
    return services;
}

// The mode is ignored: the fallback is a plain one-line prompt titled with the attribute's field
// name. On cancel `text` is left unchanged.
bool promptForExpression(int attribute, QString &text, int, QWidget *parent)
{
    MiscMFC::CDialogGetText prompt(parent);
    prompt.setTitle(QStringLiteral("Edit ") + QString::fromUtf8(g_Fields[attribute].Name));
    prompt.setText(text);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    text = prompt.text();
    return true;
}

std::optional<QString> desktopFolderDialog(QWidget *parent, const QString &initial)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Please select Path:"),
                                                             initial, QFileDialog::ShowDirsOnly);
    // The dialog returns an empty string when cancelled, which becomes "nothing chosen".
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

OptionsServices defaults()
{
    OptionsServices d;
    d.expressionEditor = promptForExpression;
    d.pickFolder = desktopFolderDialog;
    d.isBrowseWithRegistered = [] { return IsBrowseWithRegistered(); };
    d.registerBrowseWith = [](bool add) { return RegisterBrowseWith(add); };
    // An empty address means the Default button finds no site and sets no home page.
    d.baseAddress = [] { return QString(); };
    d.showError = [](QWidget *parent, const QString &text) {
        QMessageBox box(QMessageBox::Critical, Strings::text(StringId::AppTitle), text, QMessageBox::Ok,
                        parent);
        // Plain text, so markup in an error message is shown as is and not rendered.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    d.openHelp = [] { HelpPages::open(QLatin1String(HelpPages::kOptions)); };
    return d;
}

} // namespace

OptionsServices OptionsServices::filledFrom(const OptionsServices &d) const
{
    // Works on a copy: members already set stay, and only empty `std::function`s take the default.
    OptionsServices s = *this;
    if (!s.expressionEditor)
        s.expressionEditor = d.expressionEditor;
    if (!s.pickFolder)
        s.pickFolder = d.pickFolder;
    if (!s.isBrowseWithRegistered)
        s.isBrowseWithRegistered = d.isBrowseWithRegistered;
    if (!s.registerBrowseWith)
        s.registerBrowseWith = d.registerBrowseWith;
    if (!s.baseAddress)
        s.baseAddress = d.baseAddress;
    if (!s.showError)
        s.showError = d.showError;
    if (!s.openHelp)
        s.openHelp = d.openHelp;
    return s;
}

OptionsServices OptionsServices::current()
{
    // Defaults are built anew on every call, so a service registered later shows up at the next
    // call.
    return registered().filledFrom(defaults());
}

const OptionsServices &OptionsServices::registeredOnly()
{
    return registered();
}

void OptionsServices::setExpressionEditor(decltype(expressionEditor) editor)
{
    registered().expressionEditor = std::move(editor);
}

// Replaces any earlier registration; the next `current` returns it.
void OptionsServices::setBaseAddress(decltype(baseAddress) address)
{
    registered().baseAddress = std::move(address);
}
