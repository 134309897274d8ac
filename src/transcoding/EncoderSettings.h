#pragma once

namespace Transcoding {

class KeyExchange;

// A request's encoder settings: the encoder type (0 MP3 through LAME, 1 WMA, 2 WAV, 3 OGG
// without a plug-in) and 100 values; value k belongs to the settings-page item with id k.
struct EncoderSettings {
    int type = 0;
    int values[100] = {};

    // Loads or stores "enc" and the chosen encoder's keys.
    void Exchange(KeyExchange *exchange);
};

} // namespace Transcoding
