#pragma once
// A small tree of game folders, built either in memory or in a real temporary folder, and read
// back as a sorted table the tests compare with what they expect.
//
// A snapshot row is "path|contents|group" (folders: "path\"), optionally followed by "|ro". Names
// of one file share a group letter (A, B, ... by first appearance); a file with one name has ".".
#include <memory>
#include <string>
#include <vector>

#include "engine/FileSystem.h"
#include "engine/MemoryFileSystem.h"

namespace tandemir::testing {

enum class Backend { Memory, Real };
const char* backendName(Backend backend);

// What to put in a tree. Contents starting with "@" make a further name of the file at that path.
struct FileSpec {
    std::string path;  // relative, backslashes; ending in "\" makes a folder
    std::string contents;
    bool readOnly = false;
};

class Tree {
public:
    virtual ~Tree() = default;
    static std::unique_ptr<Tree> make(Backend backend);

    virtual FileSystem& fs() = 0;
    // The folder text of `relative` as the engine is given it.
    virtual Path at(const std::string& relative) const = 0;
    virtual void add(const FileSpec& spec) = 0;
    void add(const std::vector<FileSpec>& specs) {
        for (const auto& spec : specs) add(spec);
    }
    virtual std::string read(const std::string& relative) const = 0;
    // Null for the real file system.
    virtual MemoryFileSystem* memory() { return nullptr; }

    std::vector<std::string> snapshot();
};

}  // namespace tandemir::testing
