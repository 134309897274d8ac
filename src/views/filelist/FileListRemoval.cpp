#include "FileListRemoval.h"

#include "views/shared/EditorLink.h"
#include "FileListModel.h"
#include "RemovalQuestions.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "actions/QueueThread.h"

#include <optional>

FileListRemoval::FileListRemoval(FileListModel &model, CQueueThread *queue, RemovalQuestions *questions)
    : m_model(model)
    , m_queue(queue)
    , m_questions(questions)
{}

bool FileListRemoval::isKeptInList(const CMediaFile *file)
{
    return file->HasFlag(CMediaFile::FlagPinned | CMediaFile::FlagConverting);
}

bool FileListRemoval::remove(const std::vector<CMediaFile *> &files, Ask ask, Forget forget)
{
    // Kept files are neither asked about nor removed: a question cannot concern a file that stays.
    std::vector<CMediaFile *> going;
    going.reserve(files.size());
    for (CMediaFile *file : files) {
        if (!file || isKeptInList(file))
            continue;
        file->Pin();
        going.push_back(file);
    }
    const bool proceed = ask == Ask::No || askAbout(going, ask);
    if (proceed)
        takeOut(going, forget);
    for (CMediaFile *file : going)
        file->Unpin();
    return proceed;
}

bool FileListRemoval::askAbout(const std::vector<CMediaFile *> &files, Ask ask)
{
    const bool closing = ask == Ask::Closing || ask == Ask::ForSession;
    using Answer = RemovalQuestions::Answer;
    using Question = RemovalQuestions::Question;
    std::optional<Answer> pendingAnswer;
    std::optional<Answer> modifiedAnswer;
    if (MediaSettings::autoUpdate())
        modifiedAnswer = Answer::Yes;
    // No one answers for a session: the work goes on (Yes), or leaves unsaved what Auto-Update
    // would not save either (No), as the answers below read for each kind.
    if (ask == Ask::ForSession) {
        modifiedAnswer = MediaSettings::autoUpdate() ? Answer::Yes : Answer::No;
        pendingAnswer = Answer::Yes;
    }
    auto answerTo = [this](Question question, std::optional<Answer> &answer) {
        if (!answer)
            answer = m_questions ? m_questions->ask(question) : Answer::Cancel;
        return *answer;
    };
    for (CMediaFile *file : files) {
        // The form of the question that refuses a removal: work other than saving that writes.
        // When the program closes, a save still to come is work it would wait for as well.
        const bool pending = m_queue && m_queue->HasPendingActions(file, closing);
        if (pending) {
            switch (answerTo(Question::Pending, pendingAnswer)) {
            case Answer::Cancel:
                return false;
            case Answer::Yes:
                if (ask != Ask::ForSession || MediaSettings::autoUpdate())
                    file->SaveChanges(false);
                break;
            case Answer::No:
                if (closing)
                    m_queue->AbortFile(file);
                else
                    m_queue->CancelFile(file, false);
                break;
            }
            continue;
        }
        const bool saveQueued = m_queue && m_queue->HasQueuedAction(file, CQueueThread::ActionSave);
        if (!file->HasFlag(CMediaFile::FlagModified) || saveQueued)
            continue;
        switch (answerTo(Question::Modified, modifiedAnswer)) {
        case Answer::Cancel:
            return false;
        case Answer::Yes:
            file->SaveChanges(false);
            break;
        case Answer::No:
            break; // the changes stay in memory
        }
    }
    return true;
}

void FileListRemoval::takeOut(const std::vector<CMediaFile *> &files, Forget forget)
{
    std::vector<int> rows;
    rows.reserve(files.size());
    EditorLink *editor = EditorLink::instance();
    for (CMediaFile *file : files) {
        const int row = m_model.rowOf(file);
        if (row < 0)
            continue; // left the list while a question was open
        if (editor && file->IsHeldBy(CMediaFile::HolderEditor))
            editor->removeFromSelection(file);
        rows.push_back(row);
    }
    // The files are pinned by the caller: clearing the list's bit cannot delete them here.
    for (CMediaFile *file : m_model.takeRows(std::move(rows))) {
        file->RemoveHolder(CMediaFile::HolderList);
        if (forget == Forget::Yes)
            CMediaFileMap::instance().RemoveFile(file);
    }
}

void FileListRemoval::drop(CMediaFile *file)
{
    if (!file || m_model.rowOf(file) < 0)
        return;
    file->Pin();
    takeOut({file}, Forget::No);
    file->Unpin();
}
