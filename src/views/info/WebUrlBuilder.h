#pragma once

#include <QString>
#include <QUrl>

// The addresses the info pane's Web page opens, without a widget: the home page, the
// encyclopedia and image searches for a file's artist and album, the maker's online-info
// search, and the check every address passes before it reaches the user's browser.
namespace WebUrlBuilder {

// Sent with the default home page, so the maker's page can fit the program's version.
constexpr int kVersion = 23001;

// Every character that is not a letter (any script), not a digit 0 to 9 and not one of `kept`
// becomes `replacement`; returns how many were replaced.
int replaceUnsafeQueryChars(QString &text, QChar replacement, const QString &kept = QString());

// The maker's web-tab page on `makerSite` (empty when no site is set: then empty too).
QString defaultHomePage(const QString &makerSite);
// The page Home opens: the setting, or the default when the setting is empty; the default
// page gets "?ver=" and the version. Empty when neither names a page.
QString homeUrl(const QString &setting, const QString &makerSite);

enum class Search { Encyclopedia, Images };
// A search for "artist+album" with the unsafe characters made "+"; letters beyond ASCII are
// sent percent-encoded as UTF-8.
QString searchUrl(Search kind, const QString &artist, const QString &album);

// The maker's online-info search: "artist=" and "album=" as asked, each with the unsafe
// characters made "+" (apostrophes kept). Empty when neither is asked or no site is set.
QString onlineInfoUrl(const QString &makerSite, const QString *artist, const QString *album);

// The address a typed or built text names, when it is one the browser may be given: http and
// https only (a text without a scheme gets "https://"); an invalid URL otherwise.
QUrl safeUrl(const QString &text);

} // namespace WebUrlBuilder
