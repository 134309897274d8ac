#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class CMediaFile;
class InfoPaneState;

// The info pane's Lyrics page without a widget: the texts the edit shows and the file keeps,
// the button states for the selection, and the files the edit was filled for, so that what the
// user typed goes to those files only (the selection may have changed while the edit had the
// focus). UI thread.
class LyricsPage {
public:
    // What the page shows for the selection.
    struct Facts {
        bool taggable = false;
        int count = 0;
        bool hasLyrics = false;     // the one file
        bool lyricsChanged = false; // the one file's lyrics are edited but not saved
        bool lyricsFound = false;   // the one file's lyrics came from the web: Try Next
        bool finderReady = true;
    };
    // Buttons 6 to 10 for the selection; `full` also decides the Download button.
    static void applyButtons(InfoPaneState &state, const Facts &facts, bool full);

    // The edit shows lines: CR LF and lone CRs become LF.
    static QString forEdit(const QString &stored);
    // Back to the file's own line ends (CR LF when its text had them).
    static QString forStore(const QString &edited, bool crlf);
    // A text file of the lyrics: UTF-8, every line ending in CR LF once.
    static QByteArray forExport(const QString &edited);

    LyricsPage() = default;
    ~LyricsPage() { clear(); }
    LyricsPage(const LyricsPage &) = delete;
    LyricsPage &operator=(const LyricsPage &) = delete;

    // The edit now shows the file's lyrics (null: nothing to edit). The file is pinned while
    // the edit belongs to it.
    void fill(CMediaFile *file, const QString &stored);
    void clear();
    CMediaFile *file() const { return m_file; }

    // Writes `edited` to the file the edit was filled for, when the user changed it
    // (`modified`); returns whether the file changed.
    bool apply(const QString &edited, bool modified);

private:
    CMediaFile *m_file = nullptr;
    bool m_crlf = false;
};
