#pragma once

#include "uikit/QueuedText.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QWidget;

namespace MiscMFC {

// A small floating tool window with a plain-text log and "Clear" and "Copy" in its menu bar:
// the program's "Macros Output". Lines come from any thread, queued to the UI thread in the
// order they were added, and never make the sender wait. The window is made on first use and
// shown (without taking the focus) by the next line; its close box hides and empties it. The
// object lives on the UI thread for the whole run.
class CDlgSimpleLog : public QObject {
    Q_OBJECT
public:
    explicit CDlgSimpleLog(const QString &title, QObject *parent = nullptr);
    ~CDlgSimpleLog() override;

    // The window the log window stays above and is placed by; set before the first line.
    void setOwnerWindow(QWidget *owner) { m_owner = owner; }

    // UI thread only.
    void EnsureWindow();
    // Any thread: the text and a line break.
    void AddLine(const QString &text);

    // The program's one "Macros Output", registered at start-up for the layers that print into it.
    static void setMacrosOutput(CDlgSimpleLog *log);
    static CDlgSimpleLog *macrosOutput();

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;

private:
    void append(const QString &text);
    void clear();

    QString m_title;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;
    QPointer<QPlainTextEdit> m_log; // goes with the window, which goes with its owner
    QueuedText m_queued;
};

} // namespace MiscMFC
