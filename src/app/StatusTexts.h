#pragma once

#include <QString>

// The texts of the status panes, and the rule of the message pane, without widgets.
namespace StatusTexts {

// The string ids of the Auto-Update pane.
constexpr int kAutoUpdateOff = 198;
constexpr int kAutoUpdateOn = 199;
// The message pane's text when nothing else is shown (the framework's idle message).
constexpr unsigned kIdleMessage = 57345;

// "No files", "1 file", "N files".
QString fileCount(int files);
// "" when nothing is in progress, else "1 file in progress", "N files in progress".
QString busy(int files);
int autoUpdateStringId(bool on);

} // namespace StatusTexts

// The message pane's rule: a sticky text stays until another sticky text or a clear (id 0)
// replaces it; other texts wait. Asking for the text already shown changes nothing.
class StatusMessage {
public:
    // True when the pane must now show the text of `id` (id 0: empty).
    bool set(unsigned id, bool sticky);
    unsigned currentId() const { return m_current; }
    bool isSticky() const { return m_sticky; }

private:
    unsigned m_current = StatusTexts::kIdleMessage;
    bool m_sticky = false;
};
