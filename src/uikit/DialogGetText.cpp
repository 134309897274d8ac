/*
 * A prompt whose combo box is refilled from the stored title, choices and text each time the
 * program shows it. OK copies the edited text back into m_text; Cancel leaves m_text as it was
 * set.
 */
#include "uikit/DialogGetText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace MiscMFC {

CDialogGetText::CDialogGetText(QWidget *parent)
    : QDialog(parent)
    , m_combo(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Enter text"));
    m_combo->setObjectName(QStringLiteral("c1227"));
    m_combo->setEditable(true);
    // NoInsert: Enter does not add the typed text to the list, which is replaced from m_choices at
    // every show anyway.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumWidth(360);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDialogGetText::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDialogGetText::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(buttons);
}

QString CDialogGetText::InitialText(const QString &text, const QStringList &choices)
{
    return text.isEmpty() && !choices.isEmpty() ? choices.first() : text;
}

void CDialogGetText::showEvent(QShowEvent *event)
{
    // Spontaneous shows, such as a restore from minimised, keep what the user has typed.
    if (!event->spontaneous()) {
        if (!m_title.isEmpty())
            setWindowTitle(m_title);
        m_combo->clear();
        m_combo->addItems(m_choices);
        m_combo->setEditText(InitialText(m_text, m_choices));
        m_combo->setFocus();
    }
    QDialog::showEvent(event);
}

void CDialogGetText::accept()
{
    m_text = m_combo->currentText();
    QDialog::accept();
}

} // namespace MiscMFC
