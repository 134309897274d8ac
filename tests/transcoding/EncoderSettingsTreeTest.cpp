#include "transcoding/EncoderSettingsTree.h"
#include "transcoding/CtrlOptionTree.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Transcoding;
using Item = CCtrlOptionTree::COptionTreeItem;

namespace {

int valueOf(CCtrlOptionTree &tree, int id)
{
    int value = -12345;
    tree.ApplyValues(
        [id, &value](Item *item, bool, void *) {
            if (item->id() == id)
                value = item->value();
        },
        false, nullptr);
    return value;
}

} // namespace

TEST(EncoderSettingsTree, PagesShowThePluginDefaults)
{
    struct Case {
        int type;
        const char *label;
        int id, expected; // a row and its default
    };
    // WMA has no codec list without a back-end, so its page is checked for its label only.
    for (const Case &c : {Case{0, "Mp3 Encoder", 5, 48}, Case{0, "Mp3 Encoder", 27, -1},
                          Case{1, "Wma Encoder", 0, 0}, Case{2, "Wav Encoder", 2, 0}}) {
        SCOPED_TRACE(c.label);
        CCtrlOptionTree tree;
        ASSERT_TRUE(FillEncoderSettingsTree(tree, c.type));
        EXPECT_EQ(tree.root()->label(), c.label);
        if (c.id) {
            EXPECT_EQ(valueOf(tree, c.id), c.expected);
        }
        EXPECT_EQ(DefaultEncoderSettings(c.type).type, c.type);
    }
    for (int type : {3, -1}) {
        CCtrlOptionTree none;
        EXPECT_FALSE(FillEncoderSettingsTree(none, type));
        EXPECT_EQ(none.root()->childCount(), 0u);
    }
    // A filled page is not filled twice.
    CCtrlOptionTree page;
    ASSERT_TRUE(FillEncoderSettingsTree(page, 0));
    const std::size_t rows = page.root()->childCount();
    EXPECT_FALSE(FillEncoderSettingsTree(page, 2));
    EXPECT_EQ(page.root()->childCount(), rows);
    EXPECT_EQ(page.root()->label(), "Mp3 Encoder");
}

TEST(EncoderSettingsTree, StoringReadsOnlyTheShownRows)
{
    const auto tree = std::make_unique<CCtrlOptionTree>();
    ASSERT_TRUE(FillEncoderSettingsTree(*tree, 0));
    EncoderSettings settings = DefaultEncoderSettings(0);
    settings.values[3] = 192; // CBR bitrate, hidden under VBR
    settings.values[10] = 2;  // VBR quality, shown
    PutEncoderSettings(*tree, settings);
    EncoderSettings read = settings;
    read.values[3] = 64; // what the record held before: a hidden row does not overwrite it
    read.values[10] = 0; // a shown row does
    ReadEncoderSettings(*tree, read);
    EXPECT_EQ(read.values[3], 64);
    EXPECT_EQ(read.values[10], 2);
}
