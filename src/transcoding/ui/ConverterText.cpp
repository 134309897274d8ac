/*
 * Bridges requests and encoder records to the key:value text. Each function wraps a CParamExchange
 * in KeyExchangeOver, so the same SerializeSettings or Exchange code both loads and stores.
 */
#include "transcoding/ui/ConverterText.h"

#include "presets/ParamExchange.h"
#include "transcoding/Converter.h"
#include "transcoding/EncoderSettingsTree.h"
#include "transcoding/KeyExchange.h"

namespace Transcoding {

void LoadConverterText(CConverter &request, QString text)
{
    CParamExchange params(&text, CParamExchange::Direction::Load);
    params.ParseText();
    KeyExchangeOver<CParamExchange> exchange(&params);
    request.SerializeSettings(&exchange);
}

QString StoreConverterText(CConverter &request)
{
    QString text;
    {
        CParamExchange params(&text, CParamExchange::Direction::Store);
        KeyExchangeOver<CParamExchange> exchange(&params);
        request.SerializeSettings(&exchange);
    }
    // The exchange objects are scoped so they are gone before the text is returned.
    return text;
}

EncoderSettings LoadEncoderText(int type, QString text)
{
    // A type outside 0..2 gets a default-constructed record, not any encoder's defaults.
    if (type < 0 || type > 2)
        return EncoderSettings{};
    // A blank or all-whitespace text gives the encoder's defaults without parsing.
    if (text.trimmed().isEmpty())
        return DefaultEncoderSettings(type);
    EncoderSettings settings;
    CParamExchange params(&text, CParamExchange::Direction::Load);
    params.ParseText();
    KeyExchangeOver<CParamExchange> exchange(&params);
    settings.Exchange(&exchange);
    // A text of another encoder (edited by hand) says nothing about this one; an unknown "enc"
    // loads as defaults already.
    if (settings.type != type)
        return DefaultEncoderSettings(type);
    return settings;
}

} // namespace Transcoding
