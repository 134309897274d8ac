#pragma once

#include <QString>

#include <memory>

class CMediaFile;
class SampleTag;

// The made-up file the Expression Editor renders its test cases on: every attribute holds its
// example text from the attribute table (its display name when it has none), with the file's
// place, name and audio properties made up alike. Its tag attributes can be set and emptied one
// by one. It exists on no disk and is registered nowhere; one per dialog, UI thread only.
class SampleMediaFile {
public:
    SampleMediaFile();
    ~SampleMediaFile();
    SampleMediaFile(const SampleMediaFile &) = delete;
    SampleMediaFile &operator=(const SampleMediaFile &) = delete;

    const CMediaFile *file() const { return m_file.get(); }

    // The example text of a row: its example, else its display name.
    static QString exampleText(int row);
    // Gives a tag row its example text (true) or no value (false).
    void setPresent(int row, bool present);
    // Every tag row back to its example text.
    void resetAll();

private:
    std::unique_ptr<CMediaFile> m_file;
    SampleTag *m_tag = nullptr; // owned by m_file
};
