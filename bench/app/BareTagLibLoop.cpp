// The yardstick of a filled list: every MP3 under a folder read with TagLib alone (FileRef: the
// tag and the audio properties) on four threads, then the process ends.
//
//   bench_bare_taglib_loop FOLDER
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::string> paths;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (entry.is_regular_file() && entry.path().extension() == ".mp3")
            paths.push_back(entry.path().string());
    }
    std::atomic<size_t> next{0};
    std::atomic<size_t> read{0};
    const auto loop = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
            TagLib::FileRef file(paths[i].c_str());
            if (!file.isNull() && file.tag() && !file.tag()->title().isEmpty() && file.audioProperties())
                ++read;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < 4; ++t)
        threads.emplace_back(loop);
    loop();
    for (std::thread &t : threads)
        t.join();
    std::fprintf(stderr, "read %zu of %zu files\n", size_t(read), paths.size());
    return read == paths.size() ? 0 : 1;
}
