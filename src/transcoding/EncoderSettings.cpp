/*
 * Maps the encoder type to and from the "enc" key of a settings text, then lets the chosen type's
 * plug-in exchange its own keys through the same exchange object.
 */
#include "transcoding/EncoderSettings.h"

#include "transcoding/EncoderPlugin.h"
#include "transcoding/KeyExchange.h"

#include <QStringList>

namespace Transcoding {

void EncoderSettings::Exchange(KeyExchange *exchange)
{
    static const char *const names[] = {"mp3", "wma", "wav", "ogg"};
    QString enc;
    if (exchange->IsStoring() && type >= 0 && type < 4)
        enc = QLatin1String(names[type]);
    exchange->ExchangeString(QStringLiteral("enc"), enc, QString());
    // Case-sensitive on purpose: stored texts always use lower case.
    int found = -1;
    // Only the first three names are matched, case by case; no match, including an empty text,
    // sets type 0.
    for (int i = 0; i < 3 && found < 0; ++i)
        if (enc == QLatin1String(names[i]))
            found = i;
    const bool unknown = found < 0;
    type = unknown ? 0 : found;
    // On load, an unknown name makes the plug-in's keys take their defaults instead of values
    // written for another encoder; the switch is turned off again after binding.
    if (unknown && !exchange->IsStoring())
        exchange->SetDefaultsOnly(true);
    if (const SmPtr<CEncoderPlugin> plugin = CreateEncoderPlugin(type); plugin.get())
        plugin->BindSettings(exchange, this);
    if (unknown && !exchange->IsStoring())
        exchange->SetDefaultsOnly(false);
}

} // namespace Transcoding
