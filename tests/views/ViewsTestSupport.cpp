/*
 * Helpers for the views tests. FakeEditor keeps an ordered selection of media files and marks each
 * with the editor holder while it is selected. FileListTest builds a file list pane over a
 * temporary folder and, on teardown, removes the files that folder registered, plus CD tracks,
 * from the shared registry. restartList rebuilds the pane at any time with the same settings root,
 * prompts and clock.
 */
#include "ViewsTestSupport.h"

#include "media/MediaFileMap.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"

FakeEditor::~FakeEditor()
{
    // Unregisters the fake first, then releases the holder on every file still selected.
    EditorLink::setInstance(nullptr);
    for (CMediaFile *file : m_selection)
        file->RemoveHolder(CMediaFile::HolderEditor);
}

void FakeEditor::addToSelection(CMediaFile *file)
{
    ++adds;
    file->AddHolder(CMediaFile::HolderEditor);
    m_selection.push_back(file);
}

bool FakeEditor::removeFromSelection(CMediaFile *file)
{
    // A file the editor does not hold is refused with false, leaving `removes` and the selection
    // unchanged.
    if (!file->IsHeldBy(CMediaFile::HolderEditor))
        return false;
    ++removes;
    m_selection.erase(std::find(m_selection.begin(), m_selection.end(), file));
    file->RemoveHolder(CMediaFile::HolderEditor);
    return true;
}

int FakeEditor::selectionOrderOf(const CMediaFile *file) const
{
    const auto found = std::find(m_selection.begin(), m_selection.end(), file);
    // The order is one-based: the first file added gives 1, and a file not selected gives 0.
    return found == m_selection.end() ? 0 : int(found - m_selection.begin()) + 1;
}

FileListTest::FileListTest()
    : m_root(new Settings::CVarMap)
{
    restartList();
}

FileListTest::~FileListTest()
{
    // The pane goes first, so it no longer uses the files this loop removes from the registry.
    m_list.reset();
    // Files registered by this test's folder leave the registry with it.
    CMediaFileMap &map = CMediaFileMap::instance();
    map.forEach([&](CMediaFile *file) {
        if (file->GetFilePath().startsWith(m_dir.path()) || file->HasFlag(CMediaFile::FlagCdTrack))
            map.RemoveFile(file);
    });
}

QLineEdit *FileListTest::cellEditor() const
{
    // An editor that was closed is hidden at once and deleted later.
    for (QLineEdit *edit : m_list->viewport()->findChildren<QLineEdit *>(QStringLiteral("CellEditor")))
        if (!edit->isHidden())
            return edit;
    return nullptr;
}

FileListFiller &FileListTest::filler() const
{
    auto *found = m_list->findChild<FileListFiller *>();
    EXPECT_NE(found, nullptr);
    return *found;
}

void FileListTest::restartList()
{
    // The old pane is destroyed before the new one is built, so two lists never exist at once.
    m_list.reset();
    m_list = std::make_unique<CViewFiles>(m_root, nullptr, CViewFiles::Wiring{&m_questions, m_clock});
    m_list->resize(900, 400);
}

QStringList FileListTest::listedNames() const
{
    QStringList names;
    for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
        names.append(m_list->GetItemFile(row)->GetFilePath(true, false));
    return names;
}

int FileListTest::rowOfName(const QString &name) const
{
    // Gives -1 for a name not listed.
    return int(listedNames().indexOf(name));
}

void FileListTest::makeFiles(const std::vector<std::pair<QString, QString>> &nameAndFixture)
{
    for (const auto &[name, fixture] : nameAndFixture)
        m_dir.copyFixture(fixture, name);
}
