#pragma once

#include <QString>

// The program's help: short HTML pages shipped inside the program and written to a help folder
// of ours in the settings folder, from where the desktop's browser shows them.
namespace HelpPages {

// The page names callers use; an empty name is the contents page.
inline constexpr const char *kOptions = "options.htm";
inline constexpr const char *kInterface = "interface.htm";
inline constexpr const char *kEdit = "edit.htm";
inline constexpr const char *kTagFromWeb = "tagweb.htm";

// The help folder, with every page written there when missing or outdated; empty when it cannot
// be written.
QString folder();
// The local file of a page; empty for a name that is not one of our pages (names are never
// taken as paths).
QString pagePath(const QString &page);
// Shows the page in the desktop's browser and returns at once: the pages are written and the
// browser started on a worker. A page that cannot be shown is logged.
void open(const QString &page);

} // namespace HelpPages
