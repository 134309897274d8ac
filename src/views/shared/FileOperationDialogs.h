#pragma once

#include "FileOperations.h"

#include <QPointer>
#include <QWidget>

// The questions of Copy To, Move To and delete as the user sees them: the folder picker and
// message boxes, owned by the pane that asks. UI thread only.
class FileOperationDialogs final : public FileOperations::Prompts {
public:
    // `pickTitle` heads the folder picker.
    explicit FileOperationDialogs(QWidget *owner,
                                  const QString &pickTitle = QStringLiteral("Please select destination:"));

    std::optional<QString> pickFolder(const QString &start) override;
    bool askCreateFolder(const QString &folder) override;
    void folderNotCreated(const QString &folder, const QString &why) override;
    bool confirm(const QString &text) override;
    Clash askClash(const QString &target, int clashesLeft) override;
    void reportFailures(FileOperations::Operation operation, int count, const QStringList &messages) override;

private:
    QPointer<QWidget> m_owner;
    QString m_pickTitle;
};
