#pragma once

class CQueueThread;

// Save rates of MP3s through the queue beside a bare TagLib loop on as many threads as the
// queue saves on: tags that outgrow their room (a new file is written beside the old one) and
// tags that fit their padding (written in place). Prints its own section.
void printSafeSaveRates(CQueueThread &queue, int count);
