#include "FolderBrowser.h"

namespace {
FolderBrowser *g_folderBrowser = nullptr; // UI thread only, like its users
} // namespace

void FolderBrowser::setInstance(FolderBrowser *browser)
{
    g_folderBrowser = browser;
}

FolderBrowser *FolderBrowser::instance()
{
    return g_folderBrowser;
}
