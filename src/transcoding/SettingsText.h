#pragma once

#include "transcoding/KeyExchange.h"

#include <QString>

#include <map>

namespace Transcoding {

// A request's settings as "key:value" lines ended by CR LF, in key order, with only the values
// that differ from their defaults: the text the presets and the last-used settings keep. Lets
// this layer make such texts itself (built-in presets) without the presets layer.
class SettingsText final : public KeyExchange {
public:
    // Loading reads `text` at once; storing starts empty and is read back with text().
    SettingsText(const QString &text, bool storing);

    bool IsStoring() const override { return m_storing; }
    bool ExchangeInt(const QString &key, int &variable, int def) override;
    bool ExchangeString(const QString &key, QString &variable, const QString &def) override;
    void SetDefaultsOnly(bool on) override { m_defaultsOnly = on; }

    QString text() const;

private:
    std::map<QString, QString> m_entries;
    bool m_storing;
    bool m_defaultsOnly = false;
};

} // namespace Transcoding
