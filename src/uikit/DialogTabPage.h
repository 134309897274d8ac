#pragma once

#include <QWidget>

#include <functional>

namespace MiscMFC {

// One page of a tabbed dialog, painted on the window colour like the dialog's edit fields.
// A page may leave its data exchange to its owner (the dialog whose settings it shows).
// The page's controls report straight to whoever connects to them, so no forwarding is needed.
class CDialogTabPage : public QWidget {
    Q_OBJECT
public:
    // save: copy the page's controls out to the owner's data; otherwise fill them in.
    using Exchange = std::function<void(bool save)>;

    explicit CDialogTabPage(QWidget *parent = nullptr);

    void setOwnerExchange(Exchange exchange) { m_exchange = std::move(exchange); }
    // Runs the owner's exchange; nothing without an owner.
    void DoDataExchange(bool save);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    Exchange m_exchange;
};

} // namespace MiscMFC
