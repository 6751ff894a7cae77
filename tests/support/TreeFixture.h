#pragma once
// A small tree of game folders, built either in memory or in a real temporary folder, and read
// back as a sorted table the tests compare with what they expect.
//
// A snapshot row is "path|contents|group" (folders: "path\"), optionally followed by "|ro". Names
// of one file share a group letter (A, B, ... by first appearance); a file with one name has ".".
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "support/MemoryFileSystem.h"

namespace tandemir::testing {

// Memory: listings bring identities, as on Windows. MemoryIndexOnly: only file indexes, as a POSIX
// directory entry. MemoryPerName: names alone, so the engine asks for each name. MemoryNoCase: as
// Memory, with names that ignore letter case, as on a Windows volume. Real: the platform's own file
// system in a temporary folder (TANDEMIR_TEST_ROOT, when set, names the folder to make it in).
enum class Backend { Memory, MemoryIndexOnly, MemoryPerName, MemoryNoCase, Real };
constexpr Backend kAllBackends[] = {Backend::Memory, Backend::MemoryIndexOnly, Backend::MemoryPerName,
                                    Backend::MemoryNoCase, Backend::Real};
constexpr Backend kMemoryBackends[] = {Backend::Memory, Backend::MemoryIndexOnly, Backend::MemoryPerName,
                                       Backend::MemoryNoCase};
const char* backendName(Backend backend);
// Short parameter names in test listings, instead of a dump of bytes.
inline void PrintTo(Backend backend, std::ostream* out) { *out << backendName(backend); }

// What to put in a tree. Contents starting with "@" make a further name of the file at that path;
// contents starting with ">" make a symbolic link whose text follows (backslashes, relative to the
// link's folder), and ">>" one that points at the tree's own path that follows, absolutely.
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
    // `relative` locked as another run would lock it, until the result goes.
    std::unique_ptr<FolderLock> lockAsAnotherRun(const std::string& relative, FsStatus* why = nullptr) {
        const Path folder = at(relative);
        return fs().openGameFolders(std::span<const Path>(&folder, 1))->lock(0, why);
    }
    // The whole tree opened as game folders, to look at or change it as a run would.
    std::unique_ptr<GameFolders> look() {
        const Path root = at("");
        return fs().openGameFolders(std::span<const Path>(&root, 1));
    }
    // The folder text of `relative` as the engine is given it.
    virtual Path at(const std::string& relative) const = 0;
    virtual void add(const FileSpec& item) = 0;
    void add(const std::vector<FileSpec>& specs) {
        for (const auto& item : specs) add(item);
    }
    virtual std::string read(const std::string& relative) const = 0;
    // Changes a file's contents in place, as a program writing into it would: the same file under
    // the same names.
    virtual void rewrite(const std::string& relative, const std::string& contents) = 0;
    // Moves a name (a file or a folder) to another in one step, replacing a file there, as another
    // program would.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Saves a new version the way editors do: written beside under another name, then renamed over
    // the name: another file under the same name.
    void saveNewVersion(const std::string& relative, const std::string& contents) {
        add(FileSpec{relative + ".saving", contents});
        rename(relative + ".saving", relative);
    }
    // Null for the real file system.
    virtual MemoryFileSystem* memory() { return nullptr; }
    // Whether this side can make symbolic links here (Windows without the right, for one, cannot).
    virtual bool canMakeLinks() const { return true; }
    // Whether names holding a backslash ("^" in a fixture path) can be made here.
    virtual bool canMakeOddNames() const { return true; }

    std::vector<std::string> snapshot();
};

// Where real trees are made: the system's temporary folder, or the folder TANDEMIR_TEST_ROOT names
// (the test run points it at a real NTFS volume).
std::filesystem::path testRoot();
// True when TANDEMIR_TEST_VOLUME says the test root lies on an ntfs-3g mount. Renaming a name over
// an existing name longer than 237 characters there leaves the replaced file behind under a cut
// name (ntfs-3g 2022.10.3): cases with such names are left out there.
bool onNtfs3g();

// The snapshot's rows of the tree at `root` as `games` show it, each file's contents given by `read`
// (its path relative to `root`).
std::vector<std::string> snapshotThrough(GameFolders& games, const Path& root,
                                         const std::function<std::string(const std::string&)>& read);

// Path to contents of every file row of a snapshot.
// A link's row is "path|link": every side shows it, few can tell its text the same way.
std::map<std::string, std::string> filesOf(const std::vector<std::string>& snapshot);

// A name made by the run for a replacement, in either of the forms the engine reserves.
bool isTemporaryPath(const std::string& path);

// The rules let any same-named, same-sized copy stand in for another, so a failure or a kill may
// change which copy wins; what it may never do is lose a name or put other data under it. Paths
// start with a one-letter game folder. Temporary names are allowed only where a run was killed.
void expectNothingLost(const std::map<std::string, std::string>& original,
                       const std::map<std::string, std::string>& after, bool allowTemporaryNames = false);

}  // namespace tandemir::testing
