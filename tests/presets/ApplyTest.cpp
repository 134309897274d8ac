/*
 * Tests what applying a preset does through the host and the queue. ScriptedHost records each call
 * and supplies scripted answers to confirmations, and RecordingRunner captures each preset and
 * file handed to the queue. Depending on its type and flags, a preset asks for confirmation, acts
 * at once through the host, queues itself, or queues an unnamed macro that wraps it. Queued runs
 * go once per selected or listed file.
 */
#include "OperationFakes.h"
#include "ScriptedHost.h"
#include "TempDir.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Stands in for the presets layer's own queue runner: records what the queue was asked to run.
class RecordingRunner final : public OperationServices::PresetRunner {
public:
    struct Run {
        PPtr top;
        CMediaFile *file;
    };
    // Registers itself as the preset runner for the life of the object and clears the registration
    // when destroyed.
    RecordingRunner() { OperationServices::setPresetRunner(this); }
    ~RecordingRunner() override { OperationServices::setPresetRunner(nullptr); }
    // The mutex lets run and runs be called from different threads; runs returns a copy.
    void run(const PPtr &preset, CMediaFile *file) override
    {
        std::lock_guard lock(m_mutex);
        m_runs.push_back({preset, file});
    }
    std::vector<Run> runs() const
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Run> m_runs;
};

class Apply : public ::testing::Test {
protected:
    // Three copies of the same fixture are opened, with the middle one selected and all three
    // listed, so one-file runs can be told apart from whole-list runs.
    void SetUp() override
    {
        SetQueue(&q.queue);
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
            files << openRead(dir.copyFixture("tone.mp3", name));
        host.selection = {files[1]};
        host.listed = files;
    }
    // Detaches the queue and releases each file opened in SetUp.
    void TearDown() override
    {
        SetQueue(nullptr);
        for (CMediaFile *file : files)
            forget(file);
    }

    Upstairs up;
    RecordingRunner runner;
    ScriptedHost host;
    RunningQueue q;
    TempDir dir;
    QList<CMediaFile *> files;
};

TEST_F(Apply, AsksThenQueuesWrappedOrNot)
{
    const char *macroQuestion =
        "confirm ?: Are you sure you want to run this macro on selected file(s)?\n\nruns M";
    const char *stripQuestion =
        "confirm !: Are you sure you want to completly remove the tag and all its attributes "
        "from selected file(s)?\nNote that this action is permanent and not undoable";
    const char *recycleQuestion = "confirm !: Are you sure you want to delete the selected file(s) from your "
                                  "computer and send them to Recycle Bin?\n";
    // Itself means the node is queued as the top preset. Wrapped means a new unnamed macro is
    // queued whose only child is the node.
    enum Queued { Nothing, Itself, Wrapped };
    struct Case {
        const char *name;
        uint32_t type, flags;
        int field;
        std::deque<bool> answers;
        bool selectedOnly; // for find and replace
        QStringList calls;
        Queued queued;
        int fileCount;
    };
    // Flags are compared whole: UtilityStripTag | 1 is not treated as strip tag, so it asks
    // nothing and is queued wrapped.
    const Case cases[] = {
        {"macro, cancelled", TypeMacro, 0, 0, {false}, true, {macroQuestion}, Nothing, 0},
        {"macro, confirmed", TypeMacro, 0, 0, {true}, true, {macroQuestion}, Wrapped, 1},
        {"macro that asks nothing", TypeMacro, FlagNoConfirmation, 0, {}, true, {}, Wrapped, 1},
        {"If like a macro", TypeIf, 0, 0, {false}, true, {macroQuestion}, Nothing, 0},
        {"set attribute is its own top", TypeSetAttribute, 0, FieldComment, {}, true, {}, Itself, 1},
        {"rename goes to the editor",
         TypeSetAttribute,
         0,
         FieldFileName,
         {},
         true,
         {"rename: <title>"},
         Nothing,
         0},
        {"strip tag, cancelled", TypeUtility, UtilityStripTag, 0, {false}, true, {stripQuestion}, Nothing, 0},
        {"strip tag, confirmed", TypeUtility, UtilityStripTag, 0, {true}, true, {stripQuestion}, Wrapped, 1},
        {"recycle, cancelled", TypeUtility, UtilityRecycle, 0, {false}, true, {recycleQuestion}, Nothing, 0},
        {"a bit of strip tag is not strip tag",
         TypeUtility,
         UtilityStripTag | 1,
         0,
         {},
         true,
         {},
         Wrapped,
         1},
        {"stop macro alone does nothing", TypeUtility, UtilityStopMacro, 0, {}, true, {}, Nothing, 0},
        {"find and replace on every listed file",
         TypeFindReplace,
         0,
         0,
         {true},
         false,
         {"confirm ?: find and replace"},
         Wrapped,
         3},
        {"find and replace refused",
         TypeFindReplace,
         0,
         0,
         {false},
         true,
         {"confirm ?: find and replace"},
         Nothing,
         0},
        {"parse attribute", TypeParseAttribute, 0, FieldFileName, {}, true, {}, Wrapped, 1},
        {"folder bookmark opens at once", TypeFolderBookmark, 0, 0, {}, true, {"open: <title>"}, Nothing, 0},
        {"copy to at once", TypeCopyTo, 0, 0, {}, true, {"copyMove 2: <title>"}, Nothing, 0},
    };
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.clearCalls();
        // Each confirmation the host shows takes the next answer in order.
        host.answers = c.answers;
        host.findReplaceSelectedOnly = c.selectedOnly;
        // The node is built with title <title> and name M, which appear in the recorded calls and
        // in the macro question.
        const PPtr node = CreatePreset(c.type, c.flags, QStringLiteral("<title>"), c.field, "M", "");
        node->Apply(node);
        // The queue must be idle again before the runs are read.
        ASSERT_TRUE(q.idle());
        EXPECT_EQ(host.calls(), c.calls);
        EXPECT_TRUE(host.answers.empty()); // every scripted answer was asked for
        const std::vector<RecordingRunner::Run> runs = runner.runs();
        // Runs accumulate over all cases, so only those after seen belong to this case.
        ASSERT_EQ(runs.size(), seen + c.fileCount);
        for (size_t i = seen; i < runs.size(); ++i) {
            const PPtr &top = runs[i].top;
            if (c.queued == Itself) {
                EXPECT_EQ(top, node);
            } else {
                EXPECT_EQ(top->m_type, uint32_t(TypeMacro));
                EXPECT_TRUE(top->m_name.isEmpty());
                EXPECT_EQ(top->m_children, QList<PPtr>{node}); // the node is its only step
                EXPECT_NE(top, node);
            }
        }
        if (c.fileCount == 1) {
            EXPECT_EQ(runs.back().file, files[1]); // the selection, not the list
        }
        seen = runs.size();
    }
}

TEST_F(Apply, FavoriteGroupsOpenIntoAClearedList)
{
    const PPtr group = CreatePreset(TypeFavoriteGroup, 0, "", 0, "G", "");
    group->AddChild(TypeFolderBookmark, "", "/music/a", 0, "", 0);
    group->AddChild(TypeFolderBookmark, "", "/music/b", 0, "", 0);
    // When the list does not clear, applying the group stops after asking to clear it.
    host.listClears = false;
    group->Apply(group);
    EXPECT_EQ(host.calls(), QStringList{"clear list"});
    host.clearCalls();
    host.listClears = true;
    // Once the list clears, the tree is hidden, each bookmark is opened in order and folders are
    // marked, all without queuing anything.
    group->Apply(group);
    EXPECT_EQ(host.calls(),
              (QStringList{"clear list", "hide tree", "open: /music/a", "open: /music/b", "mark folders"}));
    EXPECT_TRUE(runner.runs().empty());
}

} // namespace
