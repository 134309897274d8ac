#pragma once

#include <QDialog>

// Help > About Plintor: the version, a thank-you, the legal notice and the libraries the
// program is built on with their licences, on a page of its own with the program's logo.
class CAbout final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseButton = 1039;

    // `isMainFrame`: opened from the main window, whose About box closes with "Close".
    explicit CAbout(QWidget *parent, bool isMainFrame);

    // "Plintor 2.3.001<br>" and the notice: the version line of the page.
    static QString versionLine();
    static QString pageHtml();
};
