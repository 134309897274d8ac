#include "app/ProgramObjects.h"

#include "TempDir.h"
#include "app/ProgramExpressions.h"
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
    EXPECT_EQ(objects.columnFields(), root->GetVar(3002)->GetValuePtr());
    EXPECT_TRUE(objects.columnFields()->isEmpty());
    EXPECT_EQ(objects.columnWidths(), root->GetVar(3001)->GetValuePtr());
    EXPECT_EQ(*objects.columnWidths(), (WordArray{120, 80}));
}

TEST(ProgramObjects, ServeTheMediaLayerWhileTheyLiveAndLetGoOfEveryFileAtExit)
{
    TempDir dir;
    {
        ProgramObjects objects(RootPtr(new CVarMap));
        EXPECT_EQ(OperationServices::expressions(), &objects.expressions());
        EXPECT_EQ(MediaServices::actions(), &objects.queue());
        EXPECT_EQ(objects.expressions().lyricsQuery().GetFlags() & CMediaDynamicString::kDiagnosticFlags, 0u);
        EXPECT_EQ(objects.expressions().webSearch().GetFlags() & CMediaDynamicString::kDiagnosticFlags, 0u);
        ASSERT_NE(objects.files().GetOrCreate(dir.copyFixture(QStringLiteral("tone.mp3"))), nullptr);
        EXPECT_GE(registered(objects.files()), 1);
    }
    EXPECT_EQ(OperationServices::expressions(), nullptr);
    EXPECT_EQ(MediaServices::actions(), nullptr);
    EXPECT_EQ(registered(CMediaFileMap::instance()), 0);
}
