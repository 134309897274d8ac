/*
 * Tests that building ProgramObjects over a settings map turns both column layout settings into
 * word arrays, and that, while the object lives, it serves the expressions and the action queue to
 * the media layer. When the object is destroyed, those services are cleared and every file in the
 * media file registry is released.
 */
#include "app/ProgramObjects.h"

#include "TempDir.h"
#include "app/ProgramExpressions.h"
#include "app/SettingDefaults.h"
#include "expressions/MediaDynamicString.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/OperationServices.h"
#include "actions/QueueThread.h"

#include <gtest/gtest.h>

using namespace Settings;

namespace {

// How many files the registry holds, counted as the program walks them.
int registered(CMediaFileMap &map)
{
    // Counts by walking the registry, because only forEach is used to inspect it here.
    int count = 0;
    map.forEach([&count](CMediaFile *) { ++count; });
    return count;
}

} // namespace

TEST(ProgramObjects, ColumnLayoutExistsAsWordArraysWhateverTheSettingsHeld)
{
    RootPtr root(new CVarMap);
    *static_cast<QString *>(root->SetVar(3002, TypeString)->GetValuePtr()) = "1,2,3"; // another type
    *static_cast<WordArray *>(root->SetVar(3001, TypeWordArray)->GetValuePtr()) = {120, 80};
    ProgramObjects objects(root);
    ASSERT_EQ(root->GetVar(3002)->GetType(), TypeWordArray);
    EXPECT_TRUE(static_cast<WordArray *>(root->GetVar(3002)->GetValuePtr())->isEmpty());
    ASSERT_EQ(root->GetVar(3001)->GetType(), TypeWordArray);
    EXPECT_EQ(*static_cast<WordArray *>(root->GetVar(3001)->GetValuePtr()), (WordArray{120, 80}));
}

TEST(ProgramObjects, ServeTheMediaLayerWhileTheyLiveAndLetGoOfEveryFileAtExit)
{
    TempDir dir;
    {
        ProgramObjects objects(RootPtr(new CVarMap));
        EXPECT_NE(dynamic_cast<ProgramExpressions *>(OperationServices::expressions()), nullptr);
        EXPECT_EQ(MediaServices::actions(), &objects.queue());
        // The web lookups' query expressions, which every media file renders, compile cleanly.
        for (const char *query : {SettingDefaults::kLyricsQueryExpression, SettingDefaults::kWebSearchExpression})
            EXPECT_EQ(CMediaDynamicString(QString::fromUtf8(query), 0, true).GetFlags()
                          & CMediaDynamicString::kDiagnosticFlags, 0u) << query;
        // Registers one file so the test can check the registry is emptied at exit.
        ASSERT_NE(CMediaFileMap::instance().GetOrCreate(dir.copyFixture(QStringLiteral("tone.mp3"))), nullptr);
        EXPECT_GE(registered(CMediaFileMap::instance()), 1);
    }
    // Once `objects` is out of scope, both services are cleared and the registry holds no files.
    EXPECT_EQ(OperationServices::expressions(), nullptr);
    EXPECT_EQ(MediaServices::actions(), nullptr);
    EXPECT_EQ(registered(CMediaFileMap::instance()), 0);
}
