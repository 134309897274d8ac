#include "FrameStatusBar.h"

#include "ToolbarImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include <utility>

namespace {

// A pane at least as wide as the widest text it is meant for.
QLabel *fixedPane(QWidget *parent, const QString &widest)
{
    auto *label = new QLabel(parent);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return label;
}

// Names a pane's label after the pane's id ("pane167"), as the frame knows it.
void namePane(QLabel *label, unsigned pane)
{
    label->setObjectName(QStringLiteral("pane%1").arg(pane));
}

} // namespace

FrameStatusBar::FrameStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    m_busy = new QWidget(this);
    auto *busyLayout = new QHBoxLayout(m_busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(4);
    m_busyIcon = new QLabel(m_busy);
    m_busyIcon->setPixmap(ToolbarImages::busyIcon().pixmap(16, 16));
    m_busyText = new QLabel(m_busy);
    busyLayout->addWidget(m_busyIcon);
    busyLayout->addWidget(m_busyText);
    m_busy->hide();

    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setMinimumWidth(1); // long texts are cut, not the window widened

    // The widths the panes are sized for, as the counts can grow.
    m_files = fixedPane(this, QStringLiteral("15555 files  "));
    m_autoUpdate = fixedPane(this, QStringLiteral("Auto-Update: Off"));

    namePane(m_busyText, kBusyPane);
    namePane(m_message, kMessagePane);
    namePane(m_files, kFilesPane);
    namePane(m_autoUpdate, kAutoUpdatePane);

    addWidget(m_busy);
    addWidget(m_message, 1);
    addPermanentWidget(m_files);
    addPermanentWidget(m_autoUpdate);
}

void FrameStatusBar::setMessage(const QString &text, const QString &tip)
{
    // A prompt whose end never comes (its button was disabled or rebuilt under the pointer, a
    // dialog took the pointer) must not hide what the program says after it.
    m_prompting = false;
    m_messageText = text;
    m_messageTip = tip;
    m_message->setText(text);
    m_message->setToolTip(tip);
}

void FrameStatusBar::showPrompt(const QString &text)
{
    m_prompting = true;
    m_message->setText(text);
    m_message->setToolTip(QString());
}

void FrameStatusBar::endPrompt()
{
    if (!std::exchange(m_prompting, false))
        return;
    m_message->setText(m_messageText);
    m_message->setToolTip(m_messageTip);
}

void FrameStatusBar::setBusyText(const QString &text)
{
    m_busyText->setText(text);
    m_busy->setVisible(!text.isEmpty());
}

void FrameStatusBar::setFileCountText(const QString &text)
{
    m_files->setText(text);
}

void FrameStatusBar::setAutoUpdateText(const QString &text)
{
    m_autoUpdate->setText(text);
}

bool FrameStatusBar::isPaneShown(unsigned pane) const
{
    return pane == kBusyPane ? !m_busy->isHidden() : true;
}
