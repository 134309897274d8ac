/*
 * Answers the FileOperations::Prompts questions with modal Qt dialogs parented to the owner widget
 * and titled with the product name from the string table. The planner calls them in its order: the
 * folder picker, the creation question or failure notice, the confirmation, then one clash box per
 * clash until the user answers for all. reportFailures comes after a run.
 */
#include "FileOperationDialogs.h"

#include "media/StringIds.h"
#include "media/StringTable.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString programName()
{
    return Strings::text(StringId::ProductName);
}

} // namespace

FileOperationDialogs::FileOperationDialogs(QWidget *owner, const QString &pickTitle)
    : m_owner(owner)
    , m_pickTitle(pickTitle)
{}

std::optional<QString> FileOperationDialogs::pickFolder(const QString &start)
{
    const QString folder = QFileDialog::getExistingDirectory(
        m_owner, m_pickTitle, start, QFileDialog::ShowDirsOnly);
    // An empty result from the picker means it was cancelled; nullopt makes the planner step back.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool FileOperationDialogs::askCreateFolder(const QString &)
{
    // Any answer but Yes, closing the box included, declines the creation and so ends the plan.
    return QMessageBox::warning(
               m_owner, programName(),
               QStringLiteral("Destination folder was not found. Would you like to create it?"),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void FileOperationDialogs::folderNotCreated(const QString &, const QString &why)
{
    QMessageBox box(QMessageBox::Critical, programName(), QStringLiteral("Could not create new folder"),
                    QMessageBox::Ok, m_owner);
    // The failed creation's reason goes below the headline.
    box.setInformativeText(why);
    box.exec();
}

bool FileOperationDialogs::confirm(const QString &text)
{
    return QMessageBox::question(m_owner, programName(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

FileOperations::Prompts::Clash FileOperationDialogs::askClash(const QString &target, int clashesLeft)
{
    const QFileInfo info(target);
    QMessageBox box(
        QMessageBox::Question, programName(),
        QStringLiteral("A file named \"%1\" already exists in\n%2").arg(info.fileName(), info.path()),
        QMessageBox::NoButton, m_owner);
    box.setInformativeText(
        QStringLiteral("Skip this file, or keep both (the new one gets a number at the end of its name)?"));
    QPushButton *skip = box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    QCheckBox *forAll = nullptr;
    // The for-all box shows only while another clash remains: clashesLeft 3 gives "Do this for the
    // other 2 files of that kind". The message box takes ownership of the checkbox.
    if (clashesLeft > 1) {
        forAll =
            new QCheckBox(QStringLiteral("Do this for the other %1 files of that kind").arg(clashesLeft - 1));
        box.setCheckBox(forAll);
    }
    box.exec();
    Clash clash;
    // Without the box, or with it unchecked, the answer covers this clash alone.
    clash.forAllClashes = forAll && forAll->isChecked();
    // Cancel, or closing the box any other way, yields Cancel, which makes the planner drop the
    // whole plan.
    if (box.clickedButton() == skip)
        clash.answer = FileOperations::ClashAnswer::Skip;
    else if (box.clickedButton() == keep)
        clash.answer = FileOperations::ClashAnswer::KeepBoth;
    else
        clash.answer = FileOperations::ClashAnswer::Cancel;
    return clash;
}

void FileOperationDialogs::reportFailures(FileOperations::Operation operation, int count,
                                          const QStringList &messages)
{
    // Delete is worded as "moved to the trash".
    const char *done = operation == FileOperations::Operation::Move   ? "moved"
                       : operation == FileOperations::Operation::Copy ? "copied"
                                                                      : "moved to the trash";
    // The failed count is the number of messages, e.g. "2 of 5 files could not be copied"; the
    // details list one message per line.
    QMessageBox box(QMessageBox::Warning, programName(),
                    QStringLiteral("%1 of %2 files could not be %3; they were left as they were.")
                        .arg(messages.size())
                        .arg(count)
                        .arg(QString::fromLatin1(done)),
                    QMessageBox::Ok, m_owner);
    box.setDetailedText(messages.join(QLatin1Char('\n')));
    box.exec();
}
