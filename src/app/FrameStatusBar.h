#pragma once

#include <QStatusBar>

class QLabel;

// The main window's status bar: the work-in-progress pane, the message pane, the file count and
// the Auto-Update state, left to right. A passing prompt (a menu item's or a toolbar button's)
// is shown over the message pane's own text until the pointer moves on; a message that comes
// meanwhile is newer than the prompt and shows at once. UI thread only.
class FrameStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    // The panes by the ids the frame refreshes them with; 0 is the message pane.
    static constexpr unsigned kMessagePane = 0;
    static constexpr unsigned kFilesPane = 167;
    static constexpr unsigned kBusyPane = 168;
    static constexpr unsigned kAutoUpdatePane = 198;

    explicit FrameStatusBar(QWidget *parent = nullptr);

    // `tip` is the pane's tool tip while the text shows (the lines a summary stands for).
    void setMessage(const QString &text, const QString &tip = QString());
    void showPrompt(const QString &text);
    void endPrompt();

    // An empty text hides the pane, which then takes no room.
    void setBusyText(const QString &text);
    void setFileCountText(const QString &text);
    void setAutoUpdateText(const QString &text);

    // Whether a pane shows (its label is named "pane<id>").
    bool isPaneShown(unsigned pane) const;

private:
    QWidget *m_busy;
    QLabel *m_busyIcon;
    QLabel *m_busyText;
    QLabel *m_message;
    QLabel *m_files;
    QLabel *m_autoUpdate;
    QString m_messageText;
    QString m_messageTip;
    bool m_prompting = false;
};
