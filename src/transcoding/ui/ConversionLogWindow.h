#pragma once

class QWidget;

namespace Transcoding {

// Shows the converter's progress log ("Audio File Encoder") in a window of its own, made on
// the UI thread when a request is accepted and closed by the user. A timer copies what the
// workers logged into it; its Cancel cancels the running and waiting requests.
void ShowConversionLogWindow(QWidget *parent);

} // namespace Transcoding
