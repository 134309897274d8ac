/*
 * Builds and syncs an encoder's settings page in an option tree. FillEncoderSettingsTree has the
 * type's plug-in add its rows, labels the root and shows the defaults. DefaultEncoderSettings gets
 * those defaults by loading a text that names only the encoder. The Put and Read functions copy
 * values between tree items and the record, indexed by item id.
 */
#include "transcoding/EncoderSettingsTree.h"

#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderPlugin.h"
#include "transcoding/SettingsText.h"

namespace Transcoding {

namespace {

using Item = CCtrlOptionTree::COptionTreeItem;

const char *const kExtensions[] = {"mp3", "wma", "wav"};

// Only ids 1 to 99 index values: id 0, negative ids and id 100 or more are skipped.
bool validId(const Item *item)
{
    return item->id() > 0 && item->id() < int(std::size(EncoderSettings{}.values));
}

} // namespace

bool FillEncoderSettingsTree(CCtrlOptionTree &tree, int type)
{
    // A tree with rows is refused so the plug-in's rows are never added twice.
    if (type < 0 || type > 2 || tree.root()->childCount() > 0)
        return false;
    const SmPtr<CEncoderPlugin> plugin = CreateEncoderPlugin(type);
    if (!plugin.get())
        return false;
    plugin->BuildSettingsUI(&tree);
    QString label = QLatin1String(kExtensions[type]);
    // Upper-cases the first letter, so type 2 gives "Wav Encoder".
    label[0] = label[0].toUpper();
    tree.root()->SetLabel(label + QStringLiteral(" Encoder"));
    tree.InitValues();
    PutEncoderSettings(tree, DefaultEncoderSettings(type));
    return true;
}

EncoderSettings DefaultEncoderSettings(int type)
{
    EncoderSettings settings;
    // A text naming only the encoder: every other key loads at its default.
    QString text;
    if (type >= 0 && type <= 2)
        text = QStringLiteral("enc:") + QLatin1String(kExtensions[type]);
    SettingsText exchange(text, false);
    settings.Exchange(&exchange);
    return settings;
}

void PutEncoderSettings(CCtrlOptionTree &tree, const EncoderSettings &settings)
{
    tree.ApplyValues(
        [](Item *item, bool, void *data) {
            // The callback receives a non-const pointer, hence the const_cast above; this lambda
            // only reads through it.
            if (validId(item))
                item->SetValue(static_cast<const EncoderSettings *>(data)->values[item->id()]);
        },
        false, const_cast<EncoderSettings *>(&settings));
}

void ReadEncoderSettings(CCtrlOptionTree &tree, EncoderSettings &settings)
{
    // The true flag limits the walk to shown rows, which leaves the values of hidden rows as the
    // record holds them.
    tree.ApplyValues(
        [](Item *item, bool, void *data) {
            if (validId(item))
                static_cast<EncoderSettings *>(data)->values[item->id()] = item->value();
        },
        true, &settings);
}

} // namespace Transcoding
