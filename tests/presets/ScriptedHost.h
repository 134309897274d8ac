#pragma once

#include "presets/PresetHost.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>

// The windows as the presets layer sees them, scripted by a test: the answers the user gives in
// turn, the selection and the list, and a record of every call made.
class ScriptedHost final : public Presets::Host {
public:
    ScriptedHost() { Presets::SetHost(this); }
    ~ScriptedHost() override { Presets::SetHost(nullptr); }

    std::deque<bool> answers; // confirm() takes the first; none left answers Cancel
    QList<CMediaFile *> selection;
    QList<CMediaFile *> listed;
    bool listClears = true;
    bool findReplaceSelectedOnly = true;
    // Atomic because note() may set it from a worker thread while the test reads it.
    std::atomic<bool> calledOffTheUiThread{false};

    bool confirm(const QString &text, Icon icon) override
    {
        // The call is recorded before the answer is taken, so a refused confirm still shows up in
        // calls(), e.g. "confirm ?: find and replace".
        note(QStringLiteral("confirm %1: %2").arg(icon == Icon::Question ? "?" : "!", text));
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void message(const QString &text) override { note(QStringLiteral("message: ") + text); }
    QList<CMediaFile *> editorSelection() override { return selection; }
    QList<CMediaFile *> listedFiles() override { return listed; }
    void renameSelection(const QString &expression) override
    {
        note(QStringLiteral("rename: ") + expression);
    }
    void copyMoveTo(int mode, const QString &folder) override
    {
        note(QStringLiteral("copyMove %1: %2").arg(mode).arg(folder));
    }
    void openFolder(const QString &path) override { note(QStringLiteral("open: ") + path); }
    bool clearList() override
    {
        note(QStringLiteral("clear list"));
        return listClears;
    }
    bool removeFromList(CMediaFile *) override
    {
        note(QStringLiteral("remove"));
        return true;
    }
    void hideFolderTree() override { note(QStringLiteral("hide tree")); }
    void markListedFolders() override { note(QStringLiteral("mark folders")); }
    void output(const QString &line) override { note(QStringLiteral("out: ") + line); }
    QString confirmationText(const Presets::PPtr &node) override
    {
        return QStringLiteral("runs ") + node->m_name;
    }
    bool confirmFindReplace(const Presets::PPtr &, bool *selectedOnly) override
    {
        *selectedOnly = findReplaceSelectedOnly;
        // The out-parameter is set before asking, so it holds a value even when the answer is
        // Cancel.
        return confirm(QStringLiteral("find and replace"), Icon::Question);
    }

    QStringList calls() const
    {
        // Returns a copy taken under the lock, so the test can sort it while workers keep
        // appending.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void note(const QString &call)
    {
        // Needs a QCoreApplication to exist whenever a call is recorded.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            calledOffTheUiThread = true;
        std::lock_guard lock(m_mutex);
        m_calls << call;
    }
    // Mutable so that the const calls() can still lock it.
    mutable std::mutex m_mutex;
    QStringList m_calls;
};
