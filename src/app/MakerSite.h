#pragma once

#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The maker's site: the product's base address and the pages and services below it. The
// address is a setting, empty by default; with none set nothing asks the site anything.
namespace MakerSite {

// The base address: a text setting.
inline constexpr unsigned kBaseUrlSetting = SettingIds::MakerSite.id;

// The usable base address ending with "/": https, or plain http only to this machine (a test's
// server); empty when none is set or the setting holds anything else.
QString baseUrl(const Settings::RootPtr &settings);
QString validBaseUrl(const QString &text);

// The base address as the setting holds it at each call: what asks the site reads it when it
// asks, so a site changed in Options counts from the moment the dialog closes.
using Address = std::function<QString()>;
Address address(const Settings::RootPtr &settings);

// One GET of a page: its body, or nothing when the request failed, the status was not 200 or
// the body was empty. `abort` turning true ends a request early (the program closes).
using Fetch = std::function<std::optional<QByteArray>(const QString &url, const std::atomic<bool> &abort)>;

// The program's fetch: the default agent, no referrer, TLS always verified. `caFile` adds a
// trust anchor (tests only).
Fetch webFetch(const QString &caFile = QString());

} // namespace MakerSite
