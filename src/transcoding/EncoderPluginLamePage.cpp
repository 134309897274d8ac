// The LAME settings page and the descriptions of its items.
#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderPluginLame.h"
#include "transcoding/EncoderTables.h"

namespace Transcoding {

using Tree = CCtrlOptionTree;
using Menu = CCtrlOptionTree::COptionTreeItemMenu;
using Number = CCtrlOptionTree::COptionTreeItemNumber;
using YesNo = CCtrlOptionTree::COptionTreeItemYesNo;
using Item = CCtrlOptionTree::COptionTreeItem;

// Help text for an item id of the LAME page. BuildSettingsUI installs this as the tree's
// description source, so each id used there should have a case here.
QString CEncoderPlugin_Lame::GetItemDescription(int id)
{
    switch (id) {
    case 1:
        return QStringLiteral(
            "Output sample rate or frequency. 'Same As Input' means no resampling. 'Auto-detect Best' means "
            "LAME picks best value based on the amount of compression.");
    case 2:
        return QStringLiteral("Internal algorithm selection.  True quality is determined by the bitrate but "
                              "this setting will affect quality by selecting expensive or cheap algorithms.");
    case 3:
        return QStringLiteral("Bitrate compression in Kb per second. Bigger bitrate means less compression, "
                              "thus a better quality but a larger file.");
    case 4:
        return QStringLiteral("The number of channels. A stereo file is larger than a mono file.");
    case 5:
        return QStringLiteral("LAME encoder provides different modes of encoding that affect quality, speed, "
                              "and compression size. Choosing Presets will override all other settings.");
    case 6:
        return QStringLiteral("Select one of the built-in Presets in LAME.");
    case 7:
        return QStringLiteral("Set a targeted Average (Mean) bitrate of this ABR built-in preset. ");
    case 8:
        return QStringLiteral(
            "Select between the new and the old VBR algorithms. Old VBR is used more often, however new VBR "
            "is faster and is now considered to be on par with the original.");
    case 9:
        return QStringLiteral("Set a targeted Average (Mean) bitrate of this encoding. Combine with Min/Max "
                              "to further limit the allowed frame sizes.");
    case 10:
        return QStringLiteral(
            "Select the desired quality of the VBR encoding. Higher quality means higher average bitrate.");
    case 11:
        return QStringLiteral("Specify the minimum bitrate to be used. However, in order to avoid wasted "
                              "space, the smallest frame size available will be used during silences.");
    case 12:
        return QStringLiteral(
            "This is mainly for use with hardware players that do not support low bitrates. Without this "
            "option, the minimum bitrate will be ignored for passages of analog silence.");
    case 13:
        return QStringLiteral("Specify the maximum allowed bitrate. However it is not recommended since, VBR "
                              "modes need to allow large frames to get the same flexibility as CBR streams.");
    case 14:
        return QStringLiteral(
            "Select the compression ratio. For example, 1:2 means that the compressed file will tend to be "
            "half the size of the original. This value is ajusted automatically if needed.");
    case 15:
        return QStringLiteral("Mark mp3 file as copyrighted, by setting the Copyright bit.");
    case 16:
        return QStringLiteral("Mark mp3 file as an original (not a copy), by setting the Orginal bit.");
    case 17:
        return QStringLiteral("Turn on CRC error protection. However, it takes 16 bits per frame that would "
                              "otherwise be used for encoding, slightly reducing the sound quality.");
    case 18:
        return QStringLiteral("Set the private extension bit.");
    case 19:
        return QStringLiteral(
            "Ensure a strict ISO compatibility on frame size limitation which might be important for "
            "hardware players. This may result in many wasted bits for high bitrate encodings.");
    case 20:
        return QStringLiteral("Increase (>1) or decrease (<1) the sound volume by multiplying the input "
                              "samples with this value. Note that a large value may cause distortion.");
    case 21:
        return QStringLiteral("Scale both left and right channels");
    case 22:
        return QStringLiteral("Scale only left channel");
    case 23:
        return QStringLiteral("Scale only right channel");
    case 24:
        return QStringLiteral("Allow the constant bitrate (CBR / Ratio) to be any value between 8 and 320 "
                              "kbps. However, this setting is NOT supported by most players.");
    case 25:
        return QStringLiteral(
            "'Auto-detect' uses some lowpass filtering at lower bitrates, in order to keep a good quality by "
            "giving more bits to more important frequencies. 'Customize' for more options.");
    case 26:
        return QStringLiteral(
            "Set a lowpass filtering frequency. Frequencies below this setting will be cutoff.");
    case 27:
        return QStringLiteral("Set the width of the lowpass filter. Increasing the bandwidth from the "
                              "default setting might produce ringing artefacts at low bitrates.");
    case 28:
        return QStringLiteral(
            "Set a highpass filtering frequency. Frequencies above this setting will be cutoff.");
    case 29:
        return QStringLiteral("Set the width of the highpass filter. Increasing the bandwidth from the "
                              "default setting might produce ringing artefacts at low bitrates.");
    case 30:
        return QStringLiteral(
            "Enable/Disable any use of ATH (absolute threshold of hearing) for masking, or ignore the "
            "psychoacoustic model. Normally, humans are unable to hear sounds below ATH.");
    case 31:
        return QStringLiteral(
            "Shape 0 is the PainterSpanias formula, might be innacurate for low frequencies. Shape 1 is over "
            "sensitive, leading to very high bitrates. Shape 2 is modelized from real data.");
    case 32:
        return QStringLiteral(
            "Lower ATH by this much. Normally, humans are unable to hear any sound below this threshold, but "
            "for music recorded at very low level this option might be useful.");
    case 33:
        return QStringLiteral("Select ATH auto-adjust scheme");
    case 34:
        return QStringLiteral("Select ATH auto-adjust loudness calculation method.");
    case 35:
        return QStringLiteral("Tune active region of auto-level.");
    case 36:
        return QStringLiteral("Use temporal masking effect.");
    case 37:
        return QStringLiteral("Interchannel masking ratio.");
    case 38:
        return QStringLiteral("Enable/disable the bit reservoir.");
    case 39:
    case 40:
    case 41:
        return QStringLiteral("Experimental setting. Not Recommended.");
    case 42:
        return QStringLiteral("Naoki's experimental Psycho Acoustic model");
    case 43:
        return QStringLiteral("Adjustment of Mid/Side maskings");
    case 44:
        return QStringLiteral("Enable or disable Advanced settings. Note that these are experimental "
                              "settings by Lame and they are strongly not recommended.");
    // Any id with no text above gets an empty description. This includes 0, the id of the group
    // items.
    default:
        return QString();
    }
}

namespace {

// Inserts a numeric item under parent and bounds it to min..max. The description argument stays
// empty because the text comes from GetItemDescription through the item's id. The item is returned
// so callers can add a format, formatter or special value.
Number *number(Tree *tree, Item *parent, const char *label, int id, int min, int max)
{
    auto *item = tree->Insert(new Number(QLatin1String(label), id, QString()), parent);
    item->SetRange(min, max, true);
    return item;
}

// A bitrate picker whose values 0 to 13 are positions in LameBitrates, which is handed over with
// its 14 entries. The range and the count go together, so a longer table needs both changed.
// FormatKbps renders the shown value.
Number *bitrateNumber(Tree *tree, Item *parent, const char *label, int id)
{
    Number *item = number(tree, parent, label, id, 0, 13);
    item->SetValueTable(LameBitrates, 14);
    item->SetFormatter(FormatKbps);
    return item;
}

// Inserts a menu under parent and adds the choices in the order given, each value paired with its
// label. The values need not be unique.
Menu *menu(Tree *tree, Item *parent, const char *label, int id,
           std::initializer_list<std::pair<int, const char *>> choices)
{
    auto *item = tree->Insert(new Menu(QLatin1String(label), id, QString()), parent);
    for (const auto &[value, text] : choices)
        item->AddChoice(value, QLatin1String(text));
    return item;
}

// "VBR Max Bitrate", "VBR Min Bitrate" and its "Enforce VBR Min", under ABR and under VBR.
void bitrateBounds(Tree *tree, Item *parent)
{
    // Called once for ABR and once for VBR, so each of those choices owns its own items 13, 11 and
    // 12, with the same ids and thus the same help text. Value 0 reads "Off" on both bitrate
    // items.
    Number *max = bitrateNumber(tree, parent, "VBR Max Bitrate", 13);
    max->SetSpecial(0, QStringLiteral("Off"));
    Number *min = bitrateNumber(tree, parent, "VBR Min Bitrate", 11);
    min->SetSpecial(0, QStringLiteral("Off"));
    // "Enforce VBR Min" is a child of the minimum bitrate item, not of parent.
    tree->Insert(new YesNo(QStringLiteral("Enforce VBR Min"), 12, QString()), min);
}

// A frequency or width item from 0 to 50000 Hz. special names the value shown as "Default": 0 for
// the two frequencies and -1 for the two widths.
void hertz(Tree *tree, Item *parent, const char *label, int id, int special)
{
    Number *item = number(tree, parent, label, id, 0, 50000);
    item->SetSpecial(special, QStringLiteral("Default"));
    item->SetFormat(QStringLiteral("%i Hz"));
}

} // namespace

void CEncoderPlugin_Lame::BuildSettingsUI(CCtrlOptionTree *tree)
{
    // The second argument of the description callback is ignored; the text depends on the item id
    // alone.
    tree->SetDescriptionSource([](int id, int) { return GetItemDescription(id); });
    // Group items use id 0, which has no description.
    Item *basic = tree->Insert(new Item(QStringLiteral("Basic Settings"), 0, QString()));

    // Each compression choice below follows one order: AddChoice, then insert the items that
    // belong to it under the menu, then AttachChildrenToLastChoice, which ties those items to the
    // choice just added. Inserts and attaches must stay in this order for items to land under the
    // right choice.
    Menu *compression = tree->Insert(new Menu(QStringLiteral("Compression"), 5, QString()), basic);
    compression->AddChoice(46, QStringLiteral("Lame Built-in Presets"));
    // Preset values 1000 to 1007 name LAME presets. 8 is the ABR entry, placed last so that the
    // ABR bitrate item below can be attached to it.
    Menu *preset = menu(tree, compression, "Built-in Preset", 6,
                        {{1001, "Standard"},
                         {1002, "Extreme"},
                         {1003, "Insane"},
                         {1004, "Standard Fast"},
                         {1005, "Extreme Fast"},
                         {1006, "Medium"},
                         {1007, "Medium Fast"},
                         {1000, "R3MIX"},
                         {8, "ABR"}});
    Number *pabr = number(tree, preset, "ABR Bitrate", 7, 8, 320);
    pabr->SetFormatter(FormatKbps);
    // The preset menu's own attach runs first, tying "ABR Bitrate" to its ABR choice. Only then is
    // the preset menu itself tied to choice 46 of the compression menu.
    preset->AttachChildrenToLastChoice();
    compression->AttachChildrenToLastChoice();

    compression->AddChoice(47, QStringLiteral("CBR (Constant Bitrate)"));
    bitrateNumber(tree, compression, "Bitrate", 3);
    compression->AttachChildrenToLastChoice();

    compression->AddChoice(50, QStringLiteral("CBR (Ratio)"));
    // The ratio runs from 1 to 192 and is shown through "1:%i", so 12 reads "1:12".
    number(tree, compression, "Compression Ratio", 14, 1, 192)->SetFormat(QStringLiteral("1:%i"));
    compression->AttachChildrenToLastChoice();

    compression->AddChoice(49, QStringLiteral("ABR (Average Bitrate)"));
    // Mean bitrate runs from 8 to 310 kbps. It and the shared max/min bounds are all attached to
    // choice 49.
    number(tree, compression, "Mean Bitrate", 9, 8, 310)->SetFormatter(FormatKbps);
    bitrateBounds(tree, compression);
    compression->AttachChildrenToLastChoice();

    compression->AddChoice(48, QStringLiteral("VBR (Variable Bitrate)"));
    // VBR mode takes values 2 and 4. It, quality 0 to 9 with FormatVbrQuality, and a second set of
    // bitrate bounds are all attached to choice 48.
    menu(tree, compression, "VBR Mode", 8, {{2, "rh (Old VBR)"}, {4, "mtrh (New VBR)"}});
    number(tree, compression, "VBR Quality", 10, 0, 9)->SetFormatter(FormatVbrQuality);
    bitrateBounds(tree, compression);
    compression->AttachChildrenToLastChoice();

    // Choice values are rates in Hz, except that 0 stands for "Auto-detect best" and 1 for "Same
    // as input". The "---" rows also carry 0, the same value as "Auto-detect best".
    menu(tree, basic, "Sample Rate", 1,
         {{0, "Auto-detect best"},
          {1, "Same as input"},
          {0, "---"},
          {48000, "48000 Hz - MPEG1"},
          {44100, "44100 Hz"},
          {32000, "32000 Hz"},
          {0, "---"},
          {24000, "24000 Hz - MPEG2"},
          {22050, "22050 Hz"},
          {16000, "16000 Hz"},
          {0, "---"},
          {12000, "12000 Hz - MPEG2.5"},
          {11025, "11025 Hz"},
          {8000, " 8000 Hz"}});
    // Encoding quality runs from 0 to 9 and is rendered by FormatEncodingQuality.
    number(tree, basic, "Encoding Quality/Speed", 2, 0, 9)->SetFormatter(FormatEncodingQuality);
    Menu *channels = tree->Insert(new Menu(QStringLiteral("Channels"), 4, QString()), basic);
    // Each value is both the stored choice and the index of its label in LameChannelNames, so that
    // table needs at least seven entries. The list order, not the values, sets the menu order.
    for (int value : {5, 0, 1, 2, 3, 6})
        channels->AddChoice(value, QLatin1String(LameChannelNames[value]));

    // Frame flags form a second top-level group, and each of ids 15 to 19 becomes a yes/no item
    // under it.
    Item *frame = tree->Insert(new Item(QStringLiteral("Frame Parameters"), 0, QString()));
    const std::pair<const char *, int> bits[] = {{"Copyright", 15},
                                                 {"Original", 16},
                                                 {"Error Protection (CRC)", 17},
                                                 {"Private Extension", 18},
                                                 {"Strict ISO", 19}};
    for (const auto &[label, id] : bits)
        tree->Insert(new YesNo(QLatin1String(label), id, QString()), frame);

    // Advanced Settings is a top-level yes/no item (id 44) whose children hold every tuning item
    // below.
    Item *advanced = tree->Insert(new YesNo(QStringLiteral("Advanced Settings"), 44, QString()));
    // Filter choices are 51, 52 and 53. The four frequency and width items that follow are
    // attached only to 53, "Customize".
    Menu *filter =
        menu(tree, advanced, "Bandwidth Filter", 25,
             {{51, "Auto-detect best"}, {52, "Disable all Filters (Full Bandwidth)"}, {53, "Customize"}});
    hertz(tree, filter, "Lowpass Filtering Frequency", 26, 0);
    hertz(tree, filter, "Lowpass Filtering Width", 27, -1);
    hertz(tree, filter, "Highpass Filtering Frequency", 28, 0);
    hertz(tree, filter, "Highpass Filtering Width", 29, -1);
    filter->AttachChildrenToLastChoice();

    // Input Scaling is a yes/no item with one scale item per channel selection. Each scale runs
    // from 0 to 300, with 0 shown as "Off", and FormatScale renders it.
    Item *scaling = tree->Insert(new YesNo(QStringLiteral("Input Scaling"), 20, QString()), advanced);
    const std::pair<const char *, int> scales[] = {
        {"Scale Both Channels", 21}, {"Scale Left Channel", 22}, {"Scale Right Channel", 23}};
    for (const auto &[label, id] : scales) {
        Number *scale = number(tree, scaling, label, id, 0, 300);
        scale->SetSpecial(0, QStringLiteral("Off"));
        scale->SetFormatter(FormatScale);
    }

    // ATH choices are 7, 8 and 9. The six items inserted next are attached to 9, "With ATH".
    Menu *ath = menu(tree, advanced, "Absolute Threshold of Hearing", 30,
                     {{7, "Auto"}, {8, "No ATH"}, {9, "With ATH"}});
    // In this menu and the two auto-adjust menus below, -1 is the entry that leaves the choice to
    // the default.
    menu(tree, ath, "ATH Type", 31,
         {{-1, "Auto-select Best"}, {0, "Shape 0"}, {1, "Shape 1"}, {2, "Shape 2"}});
    Number *lower = number(tree, ath, "Lower the ATH by", 32, 0, 90);
    lower->SetSpecial(0, QStringLiteral("Off"));
    lower->SetFormat(QStringLiteral("%i dB"));
    menu(tree, ath, "Auto-Adjust Type", 33,
         {{-1, "Default"}, {0, "No Adjustment"}, {1, "Type 1"}, {2, "Type 2"}, {3, "Type 3"}});
    menu(tree, ath, "Loundness Approximation", 34,
         {{-1, "Default"}, {1, "Flat approximation"}, {2, "Equal loudness curve"}});
    Number *sensitivity = number(tree, ath, "Auto-Adjust Sensitivity", 35, 0, 90);
    sensitivity->SetSpecial(0, QStringLiteral("Off"));
    sensitivity->SetFormat(QStringLiteral("%i dB"));
    ath->AttachChildrenToLastChoice();
    // Choices 10 and 11 come after the attach and get no items of their own. SetLastChoiceLink(9)
    // links each of them to choice 9, whose items were attached above.
    ath->AddChoice(10, QStringLiteral("ATH only"));
    ath->SetLastChoiceLink(9);
    ath->AddChoice(11, QStringLiteral("ATH only for short blocks"));
    ath->SetLastChoiceLink(9);

    Item *channel = tree->Insert(new Item(QStringLiteral("Channel Settings"), 0, QString()), advanced);
    tree->Insert(new YesNo(QStringLiteral("Use Temporal"), 36, QString()), channel);
    // The ratio runs from 0 to 100, with 0 shown as "Off".
    Number *ratio = number(tree, channel, "Inter Channel Ratio", 37, 0, 100);
    ratio->SetSpecial(0, QStringLiteral("Off"));
    ratio->SetFormat(QStringLiteral("%i%%"));

    Item *noise =
        tree->Insert(new Item(QStringLiteral("Quantization / Noise Shaping"), 0, QString()), advanced);
    tree->Insert(new YesNo(QStringLiteral("Disable Reservoir"), 38, QString()), noise);
    number(tree, noise, "Experimental X", 39, 0, 9)->SetSpecial(0, QStringLiteral("Default"));
    tree->Insert(new YesNo(QStringLiteral("Experimental Y"), 40, QString()), noise);
    tree->Insert(new YesNo(QStringLiteral("Experimental Z"), 41, QString()), noise);
    // These two numeric items get no range, format or special value here.
    tree->Insert(new Number(QStringLiteral("Psycho Acoustic Tune"), 42, QString()), noise);
    tree->Insert(new Number(QStringLiteral("MS Fix"), 43, QString()), noise);

    // InitValues runs once, after every item and choice exists. Then the basic group and the
    // compression menu open expanded.
    tree->InitValues();
    basic->Expand(true);
    compression->Expand(true);
}

} // namespace Transcoding
