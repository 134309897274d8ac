#include "FrameStatusBar.h"

#include "ToolbarImages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace {

// A pane at least as wide as the widest text it is meant for.
QLabel *fixedPane(QWidget *parent, const QString &widest)
{
    auto *label = new QLabel(parent);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return label;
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

    addWidget(m_busy);
    addWidget(m_message, 1);
    addPermanentWidget(m_files);
    addPermanentWidget(m_autoUpdate);
}

void FrameStatusBar::setMessage(const QString &text)
{
    m_messageText = text;
    if (!m_prompting)
        m_message->setText(text);
}

void FrameStatusBar::showPrompt(const QString &text)
{
    m_prompting = true;
    m_message->setText(text);
}

void FrameStatusBar::endPrompt()
{
    m_prompting = false;
    m_message->setText(m_messageText);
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

QString FrameStatusBar::paneText(unsigned pane) const
{
    switch (pane) {
    case kMessagePane:
        return m_message->text();
    case kFilesPane:
        return m_files->text();
    case kBusyPane:
        return m_busyText->text();
    case kAutoUpdatePane:
        return m_autoUpdate->text();
    default:
        return QString();
    }
}

bool FrameStatusBar::isPaneShown(unsigned pane) const
{
    return pane == kBusyPane ? !m_busy->isHidden() : true;
}
