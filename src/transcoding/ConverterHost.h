#pragma once

#include <QString>

class CMediaFile;

namespace Transcoding {

// What the converter asks of the user and of the file list. The frame registers it at start-up;
// without one no question is asked and the list is left as it is (tests, tools).
class ConverterHost {
public:
    virtual ~ConverterHost() = default;
    // An OK/Cancel question with the question icon; false refuses the request. UI thread.
    virtual bool confirm(const QString &question) = 0;
    // The new file at `path` gets a row where `at` is listed (at the end when it is not); a
    // replaced source leaves its object registered under that path, which the list reloads. Any
    // thread: implementations queue the change to the UI thread.
    virtual void insertFile(const QString &path, CMediaFile *at) = 0;
    // The file's row leaves the list (the file is forgotten). Any thread, queued like insertFile.
    virtual void removeFile(CMediaFile *file) = 0;

    // For FindAudioCD, on the UI thread:
    // whether a file of the editor's selection is a CD track;
    virtual bool selectionHasCdTrack() = 0;
    // selects every row whose file is a CD track and deselects the others; whether one is selected;
    virtual bool selectCdTracks() = 0;
    // lists the drive's folder (without its subfolders) and marks the listed folders in the tree.
    virtual void openDrive(const QString &root) = 0;
};

void SetConverterHost(ConverterHost *host);
ConverterHost *GetConverterHost();

// Looks for the first drive holding an audio track and selects the CD-track rows of the file
// list; with `openDrive`, lists that drive first when no such row is there. True when a CD-track
// row is selected. UI thread.
bool FindAudioCD(bool openDrive);

} // namespace Transcoding
