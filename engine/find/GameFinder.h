#pragma once
// Finds the player's game folders (hl.exe beside a cstrike folder): from Steam's own records, then by
// a bounded walk of the fixed drives. It only reads: nothing on any drive or in the registry is
// changed, and nothing it meets (a damaged file, a drive or folder that cannot be read) ends the
// search: each is told as skipped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/find/RegistryReader.h"
#include "engine/fs/FileSystem.h"

namespace tandemir {

struct FoundGame {
    Path folder;                            // its canonical path, as first met
    Path drive;                             // "D:\" where the first characters name it, else the folder
    std::optional<std::string> fileSystem;  // of the drive, as the system names it
    bool steam = false;                     // in a Steam library's steamapps\common
    bool hasDownloads = false;              // holds cstrike_downloads, where Steam puts what servers sent
    std::optional<std::uint64_t> resourceBytes;  // the resource places' files at full size, where measured
};

struct FindSkip {
    enum class Reason {
        SteamPathNowhere,       // the registry's SteamPath names no folder
        LibraryListUnreadable,  // libraryfolders.vdf is there but cannot be read
        LibraryListDamaged,     // libraryfolders.vdf cannot be understood: only Steam's own folder is looked in
        LibraryMissing,         // a library the list names is not there (a drive taken out)
        DriveWithoutLinks,      // a drive whose file system holds no hard links
        DriveUnreadable,        // a drive's root cannot be listed
        FolderUnreadable,       // a folder on the way cannot be listed (rights)
    };
    Reason reason;
    Path path;
    int nativeError = 0;     // where the system gave one
    std::string fileSystem;  // DriveWithoutLinks: its name
};

struct FindResult {
    static constexpr std::size_t kMaxKeptSkips = 100;

    std::vector<FoundGame> games;  // Steam's first, in its libraries' order, then in the walk's order
    bool steamKnown = false;       // the registry names a Steam folder
    std::vector<FindSkip> skipped;  // the first kMaxKeptSkips
    std::uint64_t skippedCount = 0;
    std::uint64_t foldersLooked = 0;  // by the walk
    bool walkTimedOut = false;        // the walk reached its time limit with folders still to look at
    bool stopped = false;             // asked to stop
};

// What the search tells while it works. All calls have empty defaults.
class FindProgress {
public:
    virtual ~FindProgress() = default;
    // Every few hundred folders of the walk, and once at its end.
    virtual void onWalk(std::uint64_t foldersLooked, const Path& current) {
        (void)foldersLooked;
        (void)current;
    }
    virtual void onFound(const FoundGame& game) { (void)game; }
};

struct FindOptions {
    // A game folder is looked for this many levels below a drive's root ("D:\Games\CS" is 2).
    int walkDepth = 4;
    // The walk stops here, with what it has found; the player sees the limit.
    std::chrono::milliseconds walkTimeLimit{std::chrono::seconds(30)};
    bool walkDrives = true;
    // Walked instead of the fixed drives, where given (a folder to search on a side without drives).
    std::vector<Path> walkRoots;
    bool measureResources = true;
    // Read between two folders; once true, the search ends with what it has.
    const std::atomic<bool>* stop = nullptr;
    // The time the limit is measured by; tests give their own.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

FindResult findGames(FileSystem& fs, RegistryReader& registry, const FindOptions& options,
                     FindProgress& progress);

// Where Steam keeps what the game downloads from servers, beside cstrike.
inline constexpr const char* kDownloadsFolder = "cstrike_downloads";

// Whether two folder texts name one folder: the same identity, or where that cannot be asked, the
// same canonical path.
bool sameFolder(FileSystem& fs, const Path& a, const Path& b);

}  // namespace tandemir
