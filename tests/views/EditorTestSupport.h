#pragma once

// Media files for the tag editor's tests: copies of fixtures in a temporary folder, registered
// and read, with the values a test gives them.
#include "TempDir.h"

#include <QString>

#include <vector>

class CMediaFile;

class EditorFiles {
public:
    EditorFiles() = default;
    // The files leave the registry (and so memory, unless someone else holds them).
    ~EditorFiles();
    EditorFiles(const EditorFiles &) = delete;
    EditorFiles &operator=(const EditorFiles &) = delete;

    // Copies `fixture` to `name`, registers and reads it.
    CMediaFile *add(const QString &name, const QString &fixture = QStringLiteral("tagged.mp3"));
    // Reads the file at `path` again through a new object, as a fresh start would.
    static CMediaFile *reopen(const QString &path);

    TempDir dir;
    std::vector<CMediaFile *> files;
};
