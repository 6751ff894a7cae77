// Writes synthetic game folders for the benchmark: bench-gen ROOT NAMES [FOLDERS] [--one-folder]
//
// ROOT/A, ROOT/B, ... each get NAMES files spread over the six walked resource folders (two levels
// of subfolders below each) and top-level .wad files, plus hl.exe. Most names are shared by every
// folder as separate copies; some are one folder's own, some have another size in the last
// folder (left alone by a run), some the same size with other contents (replaced), a few end in
// ".ztmp", and each category has an empty subfolder. Contents are small and unique per name, so
// the disk is not the limit and no two different names hold the same bytes.
// --one-folder: every file but the .wad files in one folder, cstrike/sound, the shape that asks
// most of a walk holding one folder's names at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "base/UniqueHandle_posix.h"

namespace {

const char* const kCategories[] = {"maps", "sound", "models", "sprites", "gfx/env", "overviews"};
const char* const kExtensions[] = {"bsp", "wav", "mdl", "spr", "tga", "txt"};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench-gen: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

class Folders {
public:
    // mkdir -p, remembering what exists so each folder costs one call.
    void make(const std::string& path) {
        if (made_.count(path)) return;
        auto slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) make(path.substr(0, slash));
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail("mkdir " + path);
        made_.insert(path);
    }

private:
    std::unordered_set<std::string> made_;
};

void writeFile(const std::string& path, const std::string& contents) {
    const tandemir::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!fd) fail("open " + path);
    if (write(fd.get(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
        fail("write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    const bool oneFolder = argc > 1 && std::strcmp(argv[argc - 1], "--one-folder") == 0;
    if (oneFolder) --argc;
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-gen ROOT NAMES [FOLDERS] [--one-folder]\n");
        return 2;
    }
    const std::string root = argv[1];
    const long names = std::atol(argv[2]);
    const int folders = argc > 3 ? std::atoi(argv[3]) : 3;
    if (names <= 0 || folders < 2 || folders > 9) {
        std::fprintf(stderr, "bench-gen: NAMES must be positive and FOLDERS 2 to 9\n");
        return 2;
    }

    Folders made;
    for (int f = 0; f < folders; ++f) {
        const char letter = static_cast<char>('A' + f);
        const std::string game = root + "/" + letter;
        const std::string cstrike = game + "/cstrike";
        made.make(cstrike);
        writeFile(game + "/hl.exe", "MZ");
        for (const char* category : kCategories) made.make(cstrike + "/" + category + "/empty");

        for (long i = 0; i < names; ++i) {
            std::string name = "r";
            name += std::to_string(i);
            if (i % 10 == 1) name.push_back(static_cast<char>('a' + f));  // this folder's own
            std::string folder;
            if (i % 500 == 3) {
                folder = cstrike;
                name += ".wad";
            } else if (oneFolder) {
                folder = cstrike + "/sound";
                name += i % 97 == 5 ? ".ztmp" : ".wav";
            } else {
                const long category = (i / 3) % 6;
                folder = cstrike + "/" + kCategories[category] + "/d" + std::to_string((i * 7919) % 40) + "/e" +
                         std::to_string(i % 5);
                name += i % 97 == 5 ? std::string(".ztmp") : std::string(".") + kExtensions[category];
            }
            made.make(folder);

            std::size_t size = 16 + static_cast<std::size_t>(i % 113);
            std::string contents = std::to_string(i) + ":";
            if (i % 50 == 7 && f == folders - 1) ++size;                // another size: left alone
            if (i % 50 == 9) contents += static_cast<char>('A' + f);  // same size, other bytes
            contents.resize(size, '.');
            writeFile(folder + "/" + name, contents);
        }
    }
    return 0;
}
