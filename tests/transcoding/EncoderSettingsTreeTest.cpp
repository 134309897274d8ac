#include "transcoding/EncoderSettingsTree.h"
#include "transcoding/CtrlOptionTree.h"

#include <gtest/gtest.h>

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
        const std::unique_ptr<CCtrlOptionTree> tree = GetEncoderSettingsTree(c.type);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->root()->label(), c.label);
        if (c.id) {
            EXPECT_EQ(valueOf(*tree, c.id), c.expected);
        }
        EXPECT_EQ(DefaultEncoderSettings(c.type).type, c.type);
    }
    EXPECT_FALSE(GetEncoderSettingsTree(3));
    EXPECT_FALSE(GetEncoderSettingsTree(-1));
    // Each call builds a page of its own; a filled page is not filled twice.
    const auto first = GetEncoderSettingsTree(0), second = GetEncoderSettingsTree(0);
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(FillEncoderSettingsTree(*first, 0));
}

TEST(EncoderSettingsTree, StoringReadsOnlyTheShownRows)
{
    const std::unique_ptr<CCtrlOptionTree> tree = GetEncoderSettingsTree(0);
    ASSERT_TRUE(tree);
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
