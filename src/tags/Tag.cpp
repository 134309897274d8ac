/*
 * Holds the shared base parts of the tag back-ends: the reset of read results, the save-check
 * calls a back-end's save makes, and the thread's write plan. It also holds the in-memory
 * back-end, which keeps only lyrics and a picture and refuses every other row by the file's
 * extension.
 */
#include "Tag.h"

#include "fields/Fields.h"

#include <QFileInfo>

// Each thread has its own plan, and applyWritePlan reads only the calling thread's.
thread_local TagWritePlan t_tagWritePlan;

bool CTag__::Open()
{
    // The stored path is brought up to the owner's current one before the read results are
    // cleared.
    OnRenamed(m_owner->tagPath());
    m_presence = 0;
    m_tagDamage.clear();
    m_tagDamageInId3v2 = false;
    m_readNotice.clear();
    m_owner->m_BitRate = 0;
    m_owner->m_Length = 0;
    m_owner->m_SampleRate = 0;
    m_owner->m_ChannelMode = 0;
    return true;
}

bool CTag__::checkSaved()
{
    if (!m_saveCheck)
        return true;
    // A reason from the check is recorded as the last error; the empty string lets the save go on.
    const QString refusal = m_saveCheck();
    if (!refusal.isEmpty())
        return fail(refusal);
    m_saveChecked = true;
    return true;
}

bool CTag__::passesSaveCheck()
{
    // Unlike checkSaved, a refusal here records nothing.
    if (m_saveCheck && !m_saveCheck().isEmpty())
        return false;
    m_saveChecked = true;
    return true;
}

void CTag__::applyWritePlan()
{
    // A row of 0 or less means no plan; with dropRow 3, row 3 is emptied as if the caller had
    // cleared it.
    if (t_tagWritePlan.dropRow > 0)
        SetField(t_tagWritePlan.dropRow, QString());
}

bool CTag__::RemoveTag()
{
    // Row 0 is skipped; every writable row from 1 on is emptied.
    for (int row = 1; row < kFieldCount; ++row) {
        if (g_Fields[row].IsWritable)
            SetField(row, QString());
    }
    SetPicture(CSmartBuffer(), QString());
    return Save();
}

bool CTag_Virtual::SetPicture(const CSmartBuffer &picture, const QString & /*mimeType*/)
{
    if (picture.data() != m_picture.data())
        m_picture = picture;
    return true;
}

QString CTag_Virtual::FieldRefusal(int row) const
{
    if (row == FieldLyrics)
        return QString();
    // Example: "song.xyz" gives "XYZ files are not saved, only renamed".
    const QString extension = QFileInfo(m_owner->tagPath()).suffix().toUpper();
    return extension.isEmpty() ? QStringLiteral("files without an extension are not saved, only renamed")
                               : QStringLiteral("%1 files are not saved, only renamed").arg(extension);
}

bool CTag_Virtual::GetField(int row, QString &out)
{
    out = row == FieldLyrics ? m_lyrics : QString();
    return true;
}

bool CTag_Virtual::SetField(int row, const QString &value)
{
    if (row == FieldLyrics)
        m_lyrics = value;
    return true;
}

QString CTag__::ValueRefusal(int row, const QString &value, QString *kept) const
{
    QString ignored;
    // `kept` may be null; the answer then writes into a local that is thrown away.
    QString *out = kept ? kept : &ignored;
    out->clear();
    const ValueRules rules = valueRules();
    return rules.answer ? rules.refusal(row, value, out) : FieldRefusal(row);
}
