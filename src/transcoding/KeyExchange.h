#pragma once

#include <QString>

namespace Transcoding {

// What the encoder settings need of a parameter text: keyed integers and strings, one call for
// loading and storing, and a switch that makes every key take its default. The presets layer's
// parameter text is plugged in through KeyExchangeOver, so this layer includes nothing of it.
class KeyExchange {
public:
    virtual ~KeyExchange() = default;
    virtual bool IsStoring() const = 0;
    virtual bool ExchangeInt(const QString &key, int &variable, int def) = 0;
    virtual bool ExchangeString(const QString &key, QString &variable, const QString &def) = 0;
    virtual void SetDefaultsOnly(bool on) = 0;
};

// Adapts any parameter text with IsStoring, ExchangeInt, ExchangeString and m_defaultsOnly.
template <class Text> class KeyExchangeOver final : public KeyExchange {
public:
    explicit KeyExchangeOver(Text *text)
        : m_text(text)
    {}
    bool IsStoring() const override { return m_text->IsStoring(); }
    bool ExchangeInt(const QString &key, int &variable, int def) override
    {
        return m_text->ExchangeInt(key, variable, def);
    }
    bool ExchangeString(const QString &key, QString &variable, const QString &def) override
    {
        return m_text->ExchangeString(key, variable, def);
    }
    void SetDefaultsOnly(bool on) override { m_text->m_defaultsOnly = on; }

private:
    Text *m_text;
};

} // namespace Transcoding
