/*
 * Builds the made-up sample file: a media file at a path made from example texts, carrying an
 * in-memory tag whose writable rows start out holding their example texts, with fixed audio
 * properties and the read flag set. setPresent and resetAll change tag values and then drop the
 * file's cached values, so the next render reads the new ones.
 */
#include "SampleMediaFile.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "tags/Tag.h"

#include <array>

// Values in memory only; Save has nothing to write.
class SampleTag final : public CTag__ {
public:
    explicit SampleTag(TagOwner *owner)
        : CTag__(owner, TagKindOther)
    {}
    bool Open() override { return true; }
    bool Save() override { return true; }
    // An empty value reads as absent (false), so a row emptied by setPresent(row, false) looks
    // like a missing attribute to the expression rather than an empty one.
    bool GetField(int row, QString &out) override
    {
        if (row < 0 || row >= kFieldCount || m_values[size_t(row)].isEmpty())
            return false;
        out = m_values[size_t(row)];
        return true;
    }
    bool SetField(int row, const QString &value) override
    {
        if (row < 0 || row >= kFieldCount)
            return false;
        m_values[size_t(row)] = value;
        return true;
    }

private:
    std::array<QString, kFieldCount> m_values;
};

namespace {

bool isTagRow(int row)
{
    // The rows tags can hold are the writable ones, as the expression's attribute list counts them.
    return row > FieldNone && row < FieldSelf && g_Fields[row].IsWritable;
}

} // namespace

SampleMediaFile::SampleMediaFile()
{
    // The place and name follow the examples of the path rows.
    const QString path = QStringLiteral("/%1/%2/%3.%4")
                             .arg(exampleText(FieldFolderUp), exampleText(FieldFolder),
                                  exampleText(FieldFileName), exampleText(FieldExtension));
    m_file = std::make_unique<CMediaFile>(path);
    auto tag = std::make_unique<SampleTag>(m_file.get());
    // The raw pointer is taken before the move, since `tag` is empty afterwards and the file owns
    // the tag from then on.
    m_tag = tag.get();
    m_file->InstallTag(std::move(tag));
    m_file->m_Length = 317;
    m_file->m_BitRate = 128;
    m_file->m_SampleRate = 44100;
    m_file->m_ChannelMode = 1;
    m_file->m_Size = 2765 * 1024;
    m_file->SetFlags(CMediaFile::FlagRead);
    resetAll();
}

SampleMediaFile::~SampleMediaFile() = default;

QString SampleMediaFile::exampleText(int row)
{
    // Rows outside the table give an empty string instead of indexing past g_Fields.
    if (row <= FieldNone || row >= kFieldCount)
        return QString();
    const FieldDef &field = g_Fields[row];
    return QString::fromUtf8(field.Example ? field.Example : field.Name);
}

void SampleMediaFile::setPresent(int row, bool present)
{
    if (!isTagRow(row))
        return;
    m_tag->SetField(row, present ? exampleText(row) : QString());
    // Only this row's cached value is dropped; resetAll clears the whole cache because it may
    // change every row.
    m_file->DropCachedValue(row);
}

void SampleMediaFile::resetAll()
{
    // The loop starts at FieldTrack, and isTagRow skips the rows in the range that tags cannot
    // hold.
    for (int row = FieldTrack; row < FieldSelf; ++row)
        if (isTagRow(row))
            m_tag->SetField(row, exampleText(row));
    m_file->ClearCache();
}
