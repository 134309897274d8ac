/*
 * Maps the selection's facts to the Lyrics buttons and converts line ends between the file's text,
 * the edit and exported files. It keeps the one file the edit was filled for pinned until clear(),
 * so apply() writes to that file and no other.
 */
#include "LyricsPage.h"

#include "InfoPaneState.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

void LyricsPage::applyButtons(InfoPaneState &state, const Facts &facts, bool full)
{
    auto down = [&state](int index, bool on) { state.button(index).set(PaneButton::RF_DISABLED, on); };
    if (!facts.taggable || facts.count == 0) {
        for (int i = 6; i <= 10; ++i)
            down(i, true);
        return;
    }
    down(7, true);
    if (full)
        down(6, !facts.finderReady);
    if (facts.count == 1) {
        down(10, !facts.hasLyrics);
        down(8, !facts.hasLyrics);
        down(9, !facts.lyricsChanged);
    } else {
        down(10, true);
        down(8, false);
        down(9, false);
    }
}

QString LyricsPage::forEdit(const QString &stored)
{
    QString text = stored;
    // CR LF goes first: turning lone CRs first would make "a\r\nb" into "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString LyricsPage::forStore(const QString &edited, bool crlf)
{
    // The text is normalised first, so stray CRs typed into the edit do not become CR CR LF.
    QString text = forEdit(edited);
    if (crlf)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QByteArray LyricsPage::forExport(const QString &edited)
{
    return forStore(edited, true).toUtf8();
}

void LyricsPage::fill(CMediaFile *file, const QString &stored)
{
    // The file is pinned before clear() unpins the old one, so refilling with the same file never
    // drops its last pin.
    if (file)
        file->Pin();
    clear();
    m_file = file;
    m_crlf = stored.contains(QStringLiteral("\r\n"));
}

void LyricsPage::clear()
{
    if (m_file)
        m_file->Unpin();
    m_file = nullptr;
    m_crlf = false;
}

bool LyricsPage::apply(const QString &edited, bool modified)
{
    if (!modified || !m_file)
        return false;
    const bool changed = m_file->SetField(FieldLyrics, forStore(edited, m_crlf));
    if (changed)
        m_file->UpdateViews(CMediaFile::SkipEditor);
    return changed;
}
