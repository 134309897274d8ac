#pragma once

// Stand-ins for the panes and services around the file list, and a fixture that gives each test
// a file list of its own with its own column settings.
#include "TempDir.h"
#include "media/MediaFile.h"
#include "settings/VarMap.h"
#include "views/filelist/CdDrives.h"
#include "views/shared/EditorLink.h"
#include "views/filelist/RemovalQuestions.h"
#include "views/filelist/ViewFiles.h"

#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// The editor's selection as far as the file list sees it: files in selection order, each holding
// the editor's holder bit, as the tag editor keeps them.
class FakeEditor final : public EditorLink {
public:
    FakeEditor() { EditorLink::setInstance(this); }
    ~FakeEditor() override;

    void addToSelection(CMediaFile *file) override;
    bool removeFromSelection(CMediaFile *file) override;
    int selectionCount() const override { return int(m_selection.size()); }
    int selectionOrderOf(const CMediaFile *file) const override;
    void refreshEditor(CMediaFile *) override {}
    void renamedFileGone(const QString &path, const QString &) override { gone << path; }
    std::vector<CMediaFile *> selectedFiles() const override { return m_selection; }
    CMediaFile *firstSelected() const override { return m_selection.empty() ? nullptr : m_selection.front(); }
    uint32_t selectedTagKinds() const override { return 0; }
    bool selectionHasVirtualFiles() const override { return false; }
    bool anySelectedHas(uint32_t) const override { return false; }
    // The list asks no row of the editor: these are the info pane's.
    QString rowText(int) override { return QString(); }
    bool hasRowText(int) const override { return false; }
    void keepRowText(int, bool, const QString &) override {}
    void setFieldValue(int, const QString &) override {}
    void revertField(int) override {}
    void showFieldMenu(int, const QPoint &) override {}
    void appendFieldCommands(QMenu *, int, uint32_t, const std::optional<QString> &) override {}
    void runFieldCommand(uint32_t command, int attribute, const std::optional<QString> &) override
    {
        commands.push_back({command, attribute});
    }
    bool showSuggestionMenu(int, const QPoint &, int, QString &, CMediaFile *) override { return false; }
    void scheduleRefresh() override { ++refreshes; }

    const std::vector<CMediaFile *> &selection() const { return m_selection; }
    QStringList gone; // the renamed files said to be gone
    std::vector<std::pair<uint32_t, int>> commands; // attribute commands run: id, attribute
    int refreshes = 0;
    int adds = 0;
    int removes = 0;

private:
    std::vector<CMediaFile *> m_selection;
};

// Answers the removal questions from a script and counts them.
class ScriptedQuestions final : public RemovalQuestions {
public:
    Answer ask(Question question) override
    {
        ++asked[question];
        return answers.count(question) ? answers[question] : Answer::Cancel;
    }
    std::map<Question, Answer> answers;
    std::map<Question, int> asked;
};

// A CD drive whose disc a test describes.
class FakeCdDrives final : public CdAudio::Drives {
public:
    FakeCdDrives() { CdAudio::setDrives(this); }
    ~FakeCdDrives() override { CdAudio::setDrives(nullptr); }
    bool isCdDrive(const QString &root) const override { return root == driveRoot; }
    std::optional<CdAudio::AudioDisc> readAudioDisc(const QString &root) override
    {
        return root == driveRoot ? disc : std::nullopt;
    }
    void startInfoLookup(const QString &root) override { lookups.append(root); }

    QString driveRoot = QStringLiteral("/media/cdrom");
    std::optional<CdAudio::AudioDisc> disc;
    QStringList lookups;
};

// A file list of its own for each test, over a settings root of its own; the test's files are
// let go of afterwards so that no later test finds them registered.
class FileListTest : public ::testing::Test {
protected:
    FileListTest();
    ~FileListTest() override;

    CViewFiles &list() { return *m_list; }
    // Makes a new list over the same settings, as a restart would. Its questions are scripted and
    // its gestures use m_clock (the steady clock while empty).
    void restartList();
    // The file names (with extension) of the listed files, in row order.
    QStringList listedNames() const;
    int rowOfName(const QString &name) const;
    // The in-place editor showing over a cell, found as a user's tools find it; null when none is.
    QLineEdit *cellEditor() const;
    // The list's filler, one of its children.
    FileListFiller &filler() const;
    // Copies the fixtures into the test folder under the given names.
    void makeFiles(const std::vector<std::pair<QString, QString>> &nameAndFixture);

    TempDir m_dir;
    Settings::RootPtr m_root;
    ScriptedQuestions m_questions;
    GestureClassifier::Clock m_clock;
    std::unique_ptr<CViewFiles> m_list;
};
