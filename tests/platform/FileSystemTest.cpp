// The platform's real file system, on real temporary folders, through the interface the engine
// uses. The same cases run against the Win32 side (under Wine here) and the POSIX side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "engine/link/Replacement.h"
#include "engine/fs/FsCounters.h"
#include "support/TreeFixture.h"

#ifdef _WIN32
#include <windows.h>

#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tandemir {
namespace {

namespace stdfs = std::filesystem;
using Kind = FsStatus::Kind;

Path enginePath(const stdfs::path& native) {
    const std::u8string u8 = native.u8string();
    Path path(u8.begin(), u8.end());
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

stdfs::path nativePath(Path path) {
#ifndef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return stdfs::path(std::u8string(path.begin(), path.end()));
}

void writeFile(const Path& path, const std::string& data) {
    std::ofstream out(nativePath(path), std::ios::binary);
    ASSERT_TRUE(out) << path;
    out << data;
}

std::string readFile(const Path& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in) return "<unreadable>";
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void makeReadOnly(const Path& path) {
    // On Windows this sets FILE_ATTRIBUTE_READONLY; on POSIX it drops the write bits.
    stdfs::permissions(nativePath(path),
                       stdfs::perms::owner_write | stdfs::perms::group_write | stdfs::perms::others_write,
                       stdfs::perm_options::remove);
}

// The interface has no folder removal (the engine never removes folders), so the cleanup steps
// outside it for folders, and stays on \\?\ paths on Windows so long trees go too.
void removeTree(GameFolders& fs, const Path& folder) {
#ifdef _WIN32
    if (auto listing = fs.list(folder, "*.*")) {
        DirEntry entry;
        while (listing->next(entry)) {
            const Path child = folder + "\\" + entry.name;
            if (entry.isDirectory) {
                removeTree(fs, child);
            } else if (auto id = fs.identify(child)) {
                if (id->readOnly) fs.setReadOnly(child, *id, false);
                fs.removeFile(child);
            }
        }
    }
    ::RemoveDirectoryW(longPath(folder).c_str());
#else
    (void)fs;
    std::error_code ignored;
    stdfs::remove_all(nativePath(folder), ignored);
#endif
}

// A folder of `system`'s locked as a run locks it: through the folder opened once.
std::unique_ptr<FolderLock> lockOf(FileSystem& system, const Path& folder, FsStatus* why = nullptr) {
    return system.openGameFolders(std::span<const Path>(&folder, 1))->lock(0, why);
}

// Each case runs on the platform's game folders, opened on the test's folder as a run opens them:
// every call below the folder goes through held handles.
class PlatformFileSystemTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::random_device random;
        const stdfs::path dir =
            testing::testRoot() / ("tandemir-platform-" + std::to_string(random()));
        stdfs::create_directories(dir);
        root = enginePath(dir);
        const auto resolved = system->resolveFolder(root);
        ASSERT_TRUE(resolved) << root;
        root = *resolved;
        fs = system->openGameFolders(std::span<const Path>(&root, 1));
        ASSERT_TRUE(fs->rootStatus(0).ok()) << root;
    }
    void TearDown() override {
        if (fs) removeTree(*fs, root);
    }

    Path at(const std::string& relative) const { return root + "\\" + relative; }

    // Sorted names of a listing, folders marked with a trailing backslash.
    std::vector<std::string> namesOf(DirListing& listing) {
        std::vector<std::string> names;
        DirEntry entry;
        while (listing.next(entry)) names.push_back(entry.name + (entry.isDirectory ? "\\" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<FileSystem> system = makePlatformFileSystem();
    std::unique_ptr<GameFolders> fs;  // goes before `system`
    Path root;
};

INSTANTIATE_TEST_SUITE_P(Sides, PlatformFileSystemTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "Bound"; });

TEST_P(PlatformFileSystemTest, IdentityFollowsHardLinks) {
    writeFile(at("a.wad"), "abc");
    ASSERT_TRUE(fs->createHardLink(at("b.wad"), at("a.wad")).ok());

    auto a = fs->identify(at("a.wad"));
    auto b = fs->identify(at("b.wad"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->sameFileAs(*b));
    EXPECT_EQ(a->linkCount, 2u);
    EXPECT_EQ(b->size, 3u);
    EXPECT_FALSE(a->isDirectory);
    EXPECT_FALSE(a->readOnly);

    // The link keeps the data once the first name is gone.
    ASSERT_TRUE(fs->removeFile(at("a.wad")).ok());
    FsStatus why;
    EXPECT_FALSE(fs->identify(at("a.wad"), &why));
    EXPECT_EQ(why.kind, Kind::NotFound);
    auto after = fs->identify(at("b.wad"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->linkCount, 1u);
    EXPECT_EQ(readFile(at("b.wad")), "abc");

    // A separate file with the same data is another identity.
    writeFile(at("c.wad"), "abc");
    auto c = fs->identify(at("c.wad"));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->sameFileAs(*after));

    auto folder = fs->identify(root);
    ASSERT_TRUE(folder) << "folders can be identified too";
    EXPECT_TRUE(folder->isDirectory);
}

TEST_P(PlatformFileSystemTest, ExistenceOfFilesAndFolders) {
    writeFile(at("file.wad"), "x");
    ASSERT_TRUE(fs->createFolder(at("folder")).ok());
    struct Case {
        std::string path;
        bool folder;
        bool file;
    };
    const Case cases[] = {
        {at("folder"), true, false},
        {at("file.wad"), false, true},
        {at("missing"), false, false},
        {at("missing\\file.wad"), false, false},
        {at("file.wad\\below"), false, false},
        // A drive root picked as a game folder gives "C:\\cstrike": doubled separators must work.
        {root + "\\\\file.wad", false, true},
        {root + "\\\\folder", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs->folderExists(c.path), c.folder);
        EXPECT_EQ(fs->fileExists(c.path), c.file);
    }
}

TEST_P(PlatformFileSystemTest, ListingFiltersByMaskIgnoringCase) {
    for (const char* name : {"Foo.WAD", "bar.wad", "x.wadx", "wad", "notes.txt", ".hidden"})
        writeFile(at(name), name);
    ASSERT_TRUE(fs->createFolder(at("sub")).ok());
    ASSERT_TRUE(fs->createFolder(at("dir.wad")).ok());

    const std::vector<std::string> all = {".hidden", "Foo.WAD", "bar.wad", "dir.wad\\", "notes.txt",
                                          "sub\\", "wad", "x.wadx"};
    struct Case {
        const char* mask;
        std::vector<std::string> names;  // sorted; "." and ".." never among them
    };
    const Case cases[] = {
        {"*.*", all},
        {"*", all},
        // "x.wadx" has the short name "X~1.WAD" on NTFS: Windows' own matching would deliver it.
        {"*.wad", {"Foo.WAD", "bar.wad", "dir.wad\\"}},
        {"*.WAD", {"Foo.WAD", "bar.wad", "dir.wad\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto listing = fs->list(root, c.mask);
        ASSERT_TRUE(listing);
        std::vector<std::string> sorted = c.names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(namesOf(*listing), sorted);
    }
}

TEST_P(PlatformFileSystemTest, ListingIdentityEqualsIdentify) {
    writeFile(at("plain.wad"), "12345");
    writeFile(at("linked.wad"), "1234567");
    ASSERT_TRUE(fs->createHardLink(at("second.wad"), at("linked.wad")).ok());
    writeFile(at("readonly.wad"), "1");
    makeReadOnly(at("readonly.wad"));
    ASSERT_TRUE(fs->createFolder(at("sub")).ok());

    auto listing = fs->list(root, "*.*");
    ASSERT_TRUE(listing);
    DirEntry entry;
    int seen = 0;
    while (listing->next(entry)) {
        SCOPED_TRACE(entry.name);
        ++seen;
#ifdef _WIN32
        // The Win32 side reads identity in bulk from the listing; a re-sync depends on it.
        ASSERT_TRUE(entry.identity);
#endif
        if (!entry.identity) continue;
        auto queried = fs->identify(at(entry.name));
        ASSERT_TRUE(queried);
        EXPECT_EQ(entry.identity->volume, queried->volume);
        EXPECT_EQ(entry.identity->index, queried->index);
        EXPECT_EQ(entry.identity->readOnly, queried->readOnly);
        EXPECT_EQ(entry.identity->isDirectory, queried->isDirectory);
        EXPECT_EQ(entry.isDirectory, queried->isDirectory);
        if (!queried->isDirectory) {
            EXPECT_EQ(entry.identity->size, queried->size);
        }
    }
    EXPECT_EQ(seen, 5);
}

TEST_P(PlatformFileSystemTest, ListingOpensOnlyWhenSomethingMatches) {
    ASSERT_TRUE(fs->createFolder(at("empty")).ok());
    writeFile(at("file.txt"), "x");

    auto everything = fs->list(at("empty"), "*.*");
    ASSERT_TRUE(everything) << "\"*.*\" matches \".\", so it opens on an empty folder";
    EXPECT_TRUE(namesOf(*everything).empty());

    EXPECT_FALSE(fs->list(at("empty"), "*.wad"));
    EXPECT_FALSE(fs->list(root, "*.wad")) << "only file.txt is there";

    FsStatus why;
    EXPECT_FALSE(fs->list(at("missing"), "*.*", &why));
    EXPECT_EQ(why.kind, Kind::NotFound);
    EXPECT_FALSE(fs->list(at("file.txt"), "*.*")) << "a file is not a folder";
}

TEST_P(PlatformFileSystemTest, ListingReadsPastOneBatch) {
    // Long names and enough of them to fill several 64 KiB directory reads; links of one file keep
    // it quick and stay under NTFS's 1024 names per file.
    writeFile(at("origin.txt"), "s");
    const std::string padding(60, 'n');
    constexpr int kCount = 700;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(fs->createHardLink(at(padding + std::to_string(i) + ".txt"), at("origin.txt")).ok());
    writeFile(at("only.wad"), "w");

    auto wads = fs->list(root, "*.wad");
    ASSERT_TRUE(wads);
    EXPECT_EQ(namesOf(*wads), std::vector<std::string>{"only.wad"});

    auto all = fs->list(root, "*.*");
    ASSERT_TRUE(all);
    std::vector<std::string> names = namesOf(*all);
    EXPECT_EQ(names.size(), static_cast<size_t>(kCount + 2));
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "no name delivered twice";
}

TEST_P(PlatformFileSystemTest, ReadOnlyFileIsDeletedOnlyAfterClearing) {
    writeFile(at("ro.wad"), "keep");
    makeReadOnly(at("ro.wad"));
    auto queried = fs->identify(at("ro.wad"));
    ASSERT_TRUE(queried);
    EXPECT_TRUE(queried->readOnly);

    // Deleting a read-only file fails on every side (the POSIX side refuses it deliberately).
    EXPECT_FALSE(fs->removeFile(at("ro.wad")).ok());
    EXPECT_EQ(readFile(at("ro.wad")), "keep");

    ASSERT_TRUE(fs->setReadOnly(at("ro.wad"), *queried, false).ok());
    auto cleared = fs->identify(at("ro.wad"));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->readOnly);
#ifdef _WIN32
    // Only the read-only bit goes; Windows reports a file with no other bit as NORMAL or ARCHIVE.
    EXPECT_EQ(cleared->attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL},
              queried->attributes & ~DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL});
#endif
    ASSERT_TRUE(fs->setReadOnly(at("ro.wad"), *queried, true).ok());
    auto again = fs->identify(at("ro.wad"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->readOnly);
    ASSERT_TRUE(fs->setReadOnly(at("ro.wad"), *queried, false).ok());
    EXPECT_TRUE(fs->removeFile(at("ro.wad")).ok());
    EXPECT_FALSE(fs->fileExists(at("ro.wad")));
}

TEST_P(PlatformFileSystemTest, CreateFolderMakesExactlyOneLevel) {
    writeFile(at("file"), "x");
    EXPECT_EQ(fs->createFolder(at("missing\\child")).kind, Kind::NotFound);
    EXPECT_FALSE(fs->folderExists(at("missing")));

    EXPECT_TRUE(fs->createFolder(at("one")).ok());
    EXPECT_TRUE(fs->folderExists(at("one")));
    EXPECT_EQ(fs->createFolder(at("one")).kind, Kind::AlreadyExists);
    EXPECT_EQ(fs->createFolder(at("file")).kind, Kind::AlreadyExists);
    EXPECT_EQ(readFile(at("file")), "x");
}

TEST_P(PlatformFileSystemTest, CreateHardLinkRefusesAnExistingName) {
    writeFile(at("one.wad"), "one");
    writeFile(at("two.wad"), "two");
    EXPECT_EQ(fs->createHardLink(at("two.wad"), at("one.wad")).kind, Kind::AlreadyExists);
    EXPECT_EQ(readFile(at("two.wad")), "two");
    EXPECT_EQ(fs->createHardLink(at("three.wad"), at("missing.wad")).kind, Kind::NotFound);
    EXPECT_FALSE(fs->fileExists(at("three.wad")));
}

// Two names change places in one step where the volume can (ext4, tmpfs), and nothing changes
// where it cannot (NTFS, ntfs-3g): it says so. A rename never replaces.
TEST_P(PlatformFileSystemTest, ExchangeSwapsTwoNamesOrSaysItCannot) {
    writeFile(at("new.wad"), "new data");
    writeFile(at("old.wad"), "old");
    ASSERT_TRUE(fs->createHardLink(at("other.wad"), at("old.wad")).ok());

    const FsStatus exchanged = fs->exchange(at("new.wad"), at("old.wad"));
    if (exchanged.ok()) {
        EXPECT_EQ(readFile(at("old.wad")), "new data");
        EXPECT_EQ(readFile(at("new.wad")), "old");
    } else {
        EXPECT_EQ(exchanged.kind, Kind::NotSupported);
        EXPECT_EQ(readFile(at("old.wad")), "old");
        EXPECT_EQ(readFile(at("new.wad")), "new data");
    }
    EXPECT_EQ(readFile(at("other.wad")), "old");
    EXPECT_EQ(fs->renameFile(at("new.wad"), at("old.wad")).kind, Kind::AlreadyExists);
    EXPECT_EQ(fs->renameFile(at("missing.wad"), at("gone.wad")).kind, Kind::NotFound);
    EXPECT_TRUE(fs->renameFile(at("new.wad"), at("moved.wad")).ok());
    EXPECT_FALSE(fs->fileExists(at("new.wad")));
}

// A replacement happens only to the very file that was checked: whatever was done to the name
// between the check and the act decides, and a file saved meanwhile is never lost. No temporary
// name is left behind.
TEST_P(PlatformFileSystemTest, CheckedReplacementActsOnlyOnTheFileChecked) {
    using Result = CheckedReplacement::Result;
    struct Case {
        const char* name;
        // Done to the folder's "to.bsp" after the check; what it returns is held until the end.
        std::function<std::shared_ptr<void>(const Path& folder)> meanwhile;
        Result result;
        std::string toReads;  // "" where no file has the name
        std::vector<std::string> names;
        Kind kind = Kind::Ok;
        std::string otherReads = "old";
    };
    const std::vector<Case> cases = {
        {"untouched", [](const Path&) { return nullptr; }, Result::Replaced, "NEW", {"other.bsp", "to.bsp"}},
        {"rewritten to another size",
         [](const Path& folder) {
             writeFile(folder + "\\to.bsp", "older");
             return nullptr;
         },
         Result::NotChecked, "older", {"from.bsp", "other.bsp", "to.bsp"}, Kind::Ok, "older"},
        {"saved anew under the name",
         [](const Path& folder) {
             writeFile(folder + "\\saving", "odd");
             stdfs::rename(nativePath(folder + "\\saving"), nativePath(folder + "\\to.bsp"));
             return nullptr;
         },
         Result::NotChecked, "odd", {"from.bsp", "other.bsp", "to.bsp"}},
        {"removed",
         [](const Path& folder) {
             stdfs::remove(nativePath(folder + "\\to.bsp"));
             return nullptr;
         },
         Result::NotChecked, "", {"from.bsp", "other.bsp"}},
        {"made read-only",
         [](const Path& folder) {
             makeReadOnly(folder + "\\to.bsp");
             return nullptr;
         },
         Result::Failed, "old", {"from.bsp", "other.bsp", "to.bsp"}, Kind::AccessDenied},
#ifdef _WIN32
        {"held by a game that shares no deletion",
         [](const Path& folder) {
             auto held = std::make_shared<UniqueFile>(::CreateFileW(longPath(folder + "\\to.bsp").c_str(), GENERIC_READ,
                                                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
             EXPECT_TRUE(*held);
             return std::static_pointer_cast<void>(held);
         },
         Result::Failed, "old", {"from.bsp", "other.bsp", "to.bsp"}, Kind::Other},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path folder = at(c.name);
        ASSERT_TRUE(fs->createFolder(folder).ok());
        writeFile(folder + "\\from.bsp", "NEW");
        writeFile(folder + "\\to.bsp", "old");
        ASSERT_TRUE(fs->createHardLink(folder + "\\other.bsp", folder + "\\to.bsp").ok());
        const auto checked = fs->identify(folder + "\\to.bsp");
        ASSERT_TRUE(checked);
        auto held = c.meanwhile(folder);

        const auto placed = fs->identify(folder + "\\from.bsp");
        ASSERT_TRUE(placed);
        NamesLeft left;
        const CheckedReplacement replaced =
            replaceChecked(*fs, folder + "\\from.bsp", *placed, folder + "\\to.bsp", *checked, left);
        held.reset();
        EXPECT_EQ(replaced.result, c.result);
        EXPECT_EQ(replaced.status.kind, c.kind) << replaced.status.nativeError;
        if (c.result == Result::Replaced) {
            EXPECT_EQ(replaced.linkCount, 2u);
        } else {
            EXPECT_EQ(readFile(folder + "\\from.bsp"), "NEW");
        }
        EXPECT_TRUE(replaced.keptAside.empty()) << replaced.keptAside;
        EXPECT_EQ(readFile(folder + "\\to.bsp"), c.toReads.empty() ? "<unreadable>" : c.toReads);
        EXPECT_EQ(readFile(folder + "\\other.bsp"), c.otherReads) << "the other name of the checked file";
        // No name of the act's stays, but `from` where it was not used.
        if (replaced.fromStands) (void)fs->removeFile(folder + "\\from.bsp");
        auto listing = fs->list(folder, "*.*");
        ASSERT_TRUE(listing);
        std::vector<std::string> names = namesOf(*listing);
        if (replaced.fromStands) names.push_back("from.bsp");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        if (auto to = fs->identify(folder + "\\to.bsp"); to && to->readOnly) fs->setReadOnly(folder + "\\to.bsp", *to, false);
    }
}

// The content guard reads through this: every byte in order however large the file, a read-only
// file as well, and nothing that is not a plain file.
TEST_P(PlatformFileSystemTest, ReadingGivesEveryByteOfPlainFilesOnly) {
    std::string bytes(200 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
    writeFile(at("big.bsp"), bytes);
    makeReadOnly(at("big.bsp"));
    writeFile(at("empty.wad"), "");
    stdfs::create_directories(nativePath(at("folder")));

    for (const char* name : {"big.bsp", "empty.wad"}) {
        SCOPED_TRACE(name);
        FsStatus why;
        auto reader = fs->openForReading(at(name), &why);
        ASSERT_TRUE(reader) << why.nativeError;
        std::string read;
        std::string block(64 * 1024, '\0');
        for (std::size_t got = 1; got != 0;) {
            ASSERT_TRUE(reader->read(block, got).ok());
            read.append(block, 0, got);
        }
        EXPECT_TRUE(read == readFile(at(name))) << read.size() << " bytes read";
    }
    FsStatus why;
    EXPECT_FALSE(fs->openForReading(at("missing.bsp"), &why));
    EXPECT_EQ(why.kind, Kind::NotFound);
    EXPECT_FALSE(fs->openForReading(at("folder"), &why));
    EXPECT_FALSE(why.ok());
#ifndef _WIN32
    stdfs::create_symlink("big.bsp", nativePath(at("link.bsp")));
    EXPECT_FALSE(fs->openForReading(at("link.bsp"), &why));
    EXPECT_FALSE(why.ok());
#endif
}

TEST_P(PlatformFileSystemTest, NamesOutsideTheRussianCodePage) {
    for (const std::string name : {"Ελληνικά", "日本語のマップ", "Ёжик-ß-ø"}) {
        SCOPED_TRACE(name);
        const Path folder = at(name);
        ASSERT_TRUE(fs->createFolder(folder).ok());
        const Path file = folder + "\\" + name + ".wad";
        writeFile(file, name);
        ASSERT_TRUE(fs->createHardLink(folder + "\\link.wad", file).ok());

        auto listing = fs->list(folder, "*.wad");
        ASSERT_TRUE(listing);
        EXPECT_EQ(namesOf(*listing), (std::vector<std::string>{"link.wad", name + ".wad"}));
        auto id = fs->identify(file);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->linkCount, 2u);
        EXPECT_TRUE(fs->fileExists(file));
        EXPECT_EQ(readFile(folder + "\\link.wad"), name);
    }
}

TEST_P(PlatformFileSystemTest, PathsLongerThanMaxPath) {
    writeFile(at("origin.wad"), "deep");
    Path deep = root;
    while (deep.size() < 300) {
        deep += "\\" + std::string(40, 'd');
        ASSERT_TRUE(fs->createFolder(deep).ok()) << deep.size();
    }
    EXPECT_TRUE(fs->folderExists(deep));
    const Path file = deep + "\\file.wad";
    ASSERT_TRUE(fs->createHardLink(file, at("origin.wad")).ok());
    EXPECT_TRUE(fs->fileExists(file));

    auto id = fs->identify(file);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size, 4u);
    auto listing = fs->list(deep, "*.wad");
    ASSERT_TRUE(listing);
    EXPECT_EQ(namesOf(*listing), std::vector<std::string>{"file.wad"});

    writeFile(at("other.wad"), "x");
    ASSERT_TRUE(fs->createHardLink(deep + "\\tmp", at("other.wad")).ok());
    EXPECT_TRUE(fs->renameFile(deep + "\\tmp", deep + "\\moved").ok());
    EXPECT_EQ(readFile(at("origin.wad")), "deep");
    ASSERT_TRUE(fs->setReadOnly(file, *id, false).ok());
    EXPECT_TRUE(fs->removeFile(file).ok());
    EXPECT_TRUE(fs->identify(deep));
}

TEST_P(PlatformFileSystemTest, FoldersOnOneDriveShareAVolume) {
    ASSERT_TRUE(fs->createFolder(at("a")).ok());
    ASSERT_TRUE(fs->createFolder(at("b")).ok());
    writeFile(at("a\\f"), "x");
    auto a = fs->identify(at("a"));
    auto b = fs->identify(at("b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->volume, b->volume);
    auto file = fs->identify(at("a\\f"));
    auto top = fs->identify(root);
    ASSERT_TRUE(file && top);
    EXPECT_EQ(file->volume, a->volume);
    EXPECT_EQ(top->volume, a->volume);
}

TEST_P(PlatformFileSystemTest, ResolveFolderGivesOneCanonicalPath) {
    ASSERT_TRUE(fs->createFolder(at("Game")).ok());
    ASSERT_TRUE(fs->createFolder(at("Game\\cstrike")).ok());
    ASSERT_TRUE(fs->createFolder(at("other")).ok());
    writeFile(at("file"), "x");
#ifndef _WIN32
    // Links on the way are resolved; a name holding a backslash cannot be written as an engine
    // path, so a folder reached through it has no answer.
    stdfs::create_directory_symlink(nativePath(at("Game")), nativePath(at("link")));
    stdfs::create_directory_symlink(nativePath(at("Game\\cstrike")), nativePath(at("other\\deep")));
    stdfs::create_directory(nativePath(root) / "back\\slash");
    stdfs::create_directory_symlink(nativePath(root) / "back\\slash", nativePath(at("toBackslash")));
#endif
    const auto resolvedRoot = system->resolveFolder(root);
    ASSERT_TRUE(resolvedRoot);
    EXPECT_EQ(resolvedRoot->find('/'), std::string::npos) << *resolvedRoot;
    EXPECT_NE(resolvedRoot->back(), '\\');
    struct Case {
        std::string text;
        std::optional<std::string> resolved;  // below the resolved root
    };
    const Case cases[] = {
        {at("Game"), "Game"},
        {at("Game\\"), "Game"},
        {root + "\\\\Game\\\\cstrike", "Game\\cstrike"},
        {at("other\\..\\Game\\.\\cstrike"), "Game\\cstrike"},
#ifdef _WIN32
        {at("GAME\\CStrike"), "Game\\cstrike"},  // the names as the folder holds them
#else
        {at("link"), "Game"},
        {at("other\\deep"), "Game\\cstrike"},
        {at("link\\..\\other"), "other"},  // ".." of where the link leads
        {at("toBackslash"), std::nullopt},
#endif
        {at("missing"), std::nullopt},
        {at("file"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto resolved = system->resolveFolder(c.text);
        if (!c.resolved) {
            EXPECT_FALSE(resolved) << *resolved;
            continue;
        }
        ASSERT_TRUE(resolved);
        EXPECT_EQ(*resolved, *resolvedRoot + "\\" + *c.resolved);
        EXPECT_TRUE(fs->folderExists(*resolved));
    }
}

TEST_P(PlatformFileSystemTest, SameNameFollowsThePlatformsLetterCase) {
#ifdef _WIN32
    constexpr bool kIgnoresCase = true;
#else
    constexpr bool kIgnoresCase = false;
#endif
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"maps", "maps", true},
        {"maps", "maps1", false},
        {"", "", true},
        {"Maps", "mAPS", kIgnoresCase},
        {"Игры", "ИГРЫ", kIgnoresCase},
        {"Ёлка", "ёлка", kIgnoresCase},
        {"Игры", "Игра", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(fs->sameName(c.a, c.b), c.same);
        EXPECT_EQ(fs->sameName(c.b, c.a), c.same);
    }
}

TEST_P(PlatformFileSystemTest, FolderLockRefusesEveryOtherHolderUntilReleased) {
    ASSERT_TRUE(fs->createFolder(at("a")).ok());
    ASSERT_TRUE(fs->createFolder(at("a\\inner")).ok());
    ASSERT_TRUE(fs->createFolder(at("b")).ok());
    writeFile(at("file"), "x");
    FsStatus why;
    auto held = lockOf(*system, at("a"), &why);
    ASSERT_TRUE(held) << why.nativeError;
    auto other = makePlatformFileSystem();
    struct Case {
        std::string text;
        std::optional<Kind> refused;  // none: the lock is taken (and given back at once)
    };
    const Case cases[] = {
        {at("a"), Kind::InUse},
        {at("a\\"), Kind::InUse},
#ifdef _WIN32
        {at("b\\..\\a"), Kind::InUse},  // Windows takes ".." by the letters, before anything is opened
#else
        {at("b\\..\\a"), Kind::Other},  // POSIX opens name by name, and refuses a ".." on the way
#endif
#ifdef _WIN32
        {at("A"), Kind::InUse},
#endif
        {at("b"), std::nullopt},
        {at("a\\inner"), std::nullopt},  // a lock holds one folder, not what lies below it
        {at("missing"), Kind::NotFound},
#ifdef _WIN32
        {at("file"), Kind::Other},  // ERROR_DIRECTORY
#else
        {at("file"), Kind::NotFound},  // ENOTDIR
#endif
    };
    for (FileSystem* side : {system.get(), other.get()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text + (side == system.get() ? " (same object)" : " (another object)"));
            FsStatus status;
            auto lock = lockOf(*side, c.text, &status);
            if (c.refused) {
                EXPECT_FALSE(lock);
                EXPECT_EQ(status.kind, *c.refused);
                EXPECT_NE(status.nativeError, 0);
            } else {
                EXPECT_TRUE(lock) << status.nativeError;
                EXPECT_TRUE(status.ok());
            }
        }
    }
    held.reset();
    EXPECT_TRUE(lockOf(*other, at("a")));
    EXPECT_TRUE(system->resolveFolder(at("a"))) << "the folder itself is left as it was";
}

#ifndef _WIN32
// The lock of one process refuses another, and goes away with its holder however it ends.
TEST_P(PlatformFileSystemTest, FolderLockOfAnotherProcessGoesWithIt) {
    ASSERT_TRUE(fs->createFolder(at("game")).ok());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = lockOf(*makePlatformFileSystem(), at("game"));
        const char taken = lock ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        pause();  // until killed
        _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    EXPECT_EQ(taken, 'y');
    FsStatus why;
    EXPECT_FALSE(lockOf(*system, at("game"), &why));
    EXPECT_EQ(why.kind, Kind::InUse);

    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(lockOf(*system, at("game"))) << "released when its holder was killed";
}
#endif

// ---- A run's game folders, opened once (FileSystem::openGameFolders) ----------------------------

// Two folders side by side in a real tree: `game`, the one root, and `outside`, which nothing done
// through the bound file system may change.
class BoundFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = testing::Tree::make(testing::Backend::Real);
        tree->add({{"game\\src.wad", "src"},
                   {"game\\mv.wad", "mv"},
                   {"game\\maps\\a.bsp", "a"},
                   {"game\\maps\\ren.bsp", "ren"},
                   {"game\\maps\\victim.bsp", "victim"},
                   {"outside\\only-outside.bsp", "outside"},
                   {"outside\\victim.bsp", "outside victim"},
                   {"outside\\a.bsp", "outside a"}});
        const auto resolved = tree->fs().resolveFolder(tree->at("game"));
        ASSERT_TRUE(resolved);
        root = *resolved;
        bound = tree->fs().openGameFolders(std::span<const Path>(&root, 1));
        ASSERT_TRUE(bound->rootStatus(0).ok());
    }

    Path at(const std::string& relative) const { return root + "\\" + relative; }

    // "name=contents" of every entry of the outside folder, as the Unix or Windows side sees it.
    std::vector<std::string> outside() const {
        std::vector<std::string> rows;
        for (const auto& entry : stdfs::directory_iterator(nativePath(tree->at("outside")))) {
            const std::u8string name = entry.path().filename().u8string();
            rows.push_back(std::string(name.begin(), name.end()) + "=" +
                           (entry.is_directory() ? std::string("<folder>") : readFile(enginePath(entry.path()))));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    const std::vector<std::string> untouched = {"a.bsp=outside a", "only-outside.bsp=outside",
                                                "victim.bsp=outside victim"};

    // Every act the engine makes, each into game\maps, through the bound file system.
    void actInMaps(const FileIdentity& checkedA) {
        (void)bound->createHardLink(at("maps\\linked.bsp"), at("src.wad"));
        (void)bound->createFolder(at("maps\\made"));
        (void)bound->renameFile(at("mv.wad"), at("maps\\moved.bsp"));
        (void)bound->renameFile(at("maps\\ren.bsp"), at("maps\\renamed.bsp"));
        (void)bound->createHardLink(at("maps\\a2.bsp"), at("maps\\a.bsp"));
        (void)bound->exchange(at("maps\\a2.bsp"), at("maps\\victim.bsp"));
        (void)bound->removeFile(at("maps\\victim.bsp"));
        (void)bound->removeFile(at("maps\\only-outside.bsp"));
        NamesLeft left;
        const auto source = bound->identify(at("src.wad"));
        if (source) (void)replaceChecked(*bound, at("src.wad"), *source, at("maps\\a.bsp"), checkedA, left);
        if (auto id = bound->identify(at("maps\\only-outside.bsp"))) {
            (void)bound->setReadOnly(at("maps\\only-outside.bsp"), *id, false);
            if (source) (void)replaceChecked(*bound, at("src.wad"), *source, at("maps\\only-outside.bsp"), *id, left);
        }
    }

    std::unique_ptr<testing::Tree> tree;
    Path root;
    std::unique_ptr<GameFolders> bound;
};

// A folder swapped for a link to another folder after the run opened it is still acted on as the
// folder first opened: nothing appears in or vanishes from the other folder.
TEST_F(BoundFileSystemTest, FolderSwappedForALinkIsStillTheFolderOpened) {
    if (!tree->canMakeLinks()) GTEST_SKIP() << "this side cannot make symbolic links here";
    auto listing = bound->list(at("maps"), "*.*");
    ASSERT_TRUE(listing);
    const auto checkedA = bound->identify(at("maps\\a.bsp"));
    ASSERT_TRUE(checkedA);
    listing.reset();

    // In one step for the run: the folder goes elsewhere in the game, a link to outside takes its name.
    stdfs::rename(nativePath(at("maps")), nativePath(at("maps-away")));
    tree->add(testing::FileSpec{"game\\maps", ">>outside"});
    ASSERT_EQ(readFile(at("maps\\only-outside.bsp")), "outside") << "the link is in place";

    FsStatus why;
    EXPECT_FALSE(bound->identify(at("maps\\only-outside.bsp"), &why)) << "the outside folder's file was reached";
    if ((listing = bound->list(at("maps"), "*.*"))) {
        DirEntry entry;
        while (listing->next(entry)) EXPECT_NE(entry.name, "only-outside.bsp") << "the outside folder was listed";
        listing.reset();
    }
    actInMaps(*checkedA);
    EXPECT_EQ(outside(), untouched);
    // What the acts did, they did in the folder first opened.
    EXPECT_TRUE(stdfs::is_directory(nativePath(at("maps-away\\made"))));
}

// A link on the way below a root is never followed, however deep it stands.
TEST_F(BoundFileSystemTest, LinkBelowTheRootIsNotFollowed) {
    if (!tree->canMakeLinks()) GTEST_SKIP() << "this side cannot make symbolic links here";
    stdfs::rename(nativePath(at("maps")), nativePath(at("maps-away")));
    tree->add(testing::FileSpec{"game\\maps", ">>outside"});
    tree->add(testing::FileSpec{"game\\deep\\", ""});
    tree->add(testing::FileSpec{"game\\deep\\maps", ">>outside"});

    const auto link = bound->identify(at("maps"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isLink);
    for (const char* folder : {"maps", "deep\\maps"}) {
        SCOPED_TRACE(folder);
        const std::string in = std::string(folder) + "\\";
        FsStatus why;
        EXPECT_FALSE(bound->list(at(folder), "*.*", &why));
        EXPECT_FALSE(why.ok());
        EXPECT_FALSE(bound->identify(at(in + "only-outside.bsp")));
        EXPECT_FALSE(bound->openForReading(at(in + "only-outside.bsp")));
        EXPECT_FALSE(bound->folderExists(at(in + "only-outside.bsp")));
        EXPECT_FALSE(bound->fileExists(at(in + "only-outside.bsp")));
        EXPECT_FALSE(bound->createHardLink(at(in + "linked.bsp"), at("src.wad")).ok());
        EXPECT_FALSE(bound->createFolder(at(in + "made")).ok());
        EXPECT_FALSE(bound->renameFile(at("mv.wad"), at(in + "moved.bsp")).ok());
        EXPECT_FALSE(bound->exchange(at("mv.wad"), at(in + "victim.bsp")).ok());
        EXPECT_FALSE(bound->removeFile(at(in + "victim.bsp")).ok());
        EXPECT_FALSE(bound->renameFile(at(in + "victim.bsp"), at("victim.bsp")).ok());
        EXPECT_FALSE(bound->createHardLink(at("copy.bsp"), at(in + "victim.bsp")).ok());
        EXPECT_EQ(outside(), untouched);
    }
    EXPECT_EQ(readFile(at("mv.wad")), "mv");
    EXPECT_EQ(readFile(at("src.wad")), "src");
}

#ifdef _WIN32
// Bound, a folder is still opened once for its listing and the acts in it, and a listing still
// brings identities: folders in step cost no query per name. (A POSIX listing brings only indexes,
// and a folder made there is opened when first used.)
TEST_F(BoundFileSystemTest, AFolderIsOpenedOnceForItsListingAndActs) {
    const auto opensBefore = fsCounters().opens.load();
    auto listing = bound->list(at("maps"), "*.*");
    ASSERT_TRUE(listing);
    DirEntry entry;
    ASSERT_TRUE(listing->next(entry));
    EXPECT_TRUE(entry.identity);
    listing.reset();
    // The folder itself: the root was opened with the game folders.
    EXPECT_EQ(fsCounters().opens.load() - opensBefore, 1u);
    ASSERT_TRUE(bound->createFolder(at("maps\\made")).ok());
    const auto opensMade = fsCounters().opens.load();
    EXPECT_TRUE(bound->list(at("maps\\made"), "*.*"));
    EXPECT_EQ(fsCounters().opens.load(), opensMade) << "a folder made by the run is held as made";
}
#endif

#ifdef _WIN32
TEST_P(PlatformFileSystemTest, FileSystemNameOfTheDrive) {
    // Wine reports NTFS for every drive; a real Windows temp folder lies on NTFS too.
    EXPECT_EQ(system->fileSystemName(root.substr(0, 3)), std::optional<std::string>("NTFS"));
    EXPECT_EQ(system->fileSystemName(root.substr(0, 2)), std::optional<std::string>("NTFS"))
        << "the trailing backslash is added";
    EXPECT_FALSE(system->fileSystemName(""));
    EXPECT_EQ(fs->fileSystemName(0), std::optional<std::string>("NTFS")) << "asked through the folder held";
}

// Under Wine every drive is also reachable through Z:, the Unix root, by way of the prefix's link
// for its letter: the one folder link a Wine test can meet. Named either way, a folder resolves
// to one path and takes one lock.
TEST_P(PlatformFileSystemTest, FolderReachedThroughAnotherDriveIsOneFolder) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) GTEST_SKIP() << "not under Wine: no second name for a drive to test with";
    ASSERT_TRUE(fs->createFolder(at("game")).ok());
    char* unixPath = unixFileName(widen(at("game")).c_str());
    ASSERT_TRUE(unixPath);
    Path throughZ = std::string("Z:") + unixPath;
    ::HeapFree(::GetProcessHeap(), 0, unixPath);
    std::replace(throughZ.begin(), throughZ.end(), '/', '\\');
    if (root.starts_with("Z:")) GTEST_SKIP() << "the temporary folder is on Z: itself";

    const auto direct = system->resolveFolder(at("game"));
    const auto indirect = system->resolveFolder(throughZ);
    ASSERT_TRUE(direct && indirect) << throughZ;
    EXPECT_EQ(*indirect, *direct);
    // A run opens the resolved folder, whichever way it was named.
    auto held = lockOf(*system, *direct);
    ASSERT_TRUE(held);
    FsStatus why;
    EXPECT_FALSE(lockOf(*system, *indirect, &why));
    EXPECT_EQ(why.kind, Kind::InUse);
}

TEST(WinText, LongPathForms) {
    struct Case {
        const char* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {R"(C:\games\cs)", LR"(\\?\C:\games\cs)"},
        {R"(C:\\cstrike)", LR"(\\?\C:\cstrike)"},  // drive root chosen as a game folder
        {R"(C:\games\..\cs\.\maps)", LR"(\\?\C:\cs\maps)"},
        {R"(\\server\share\cs)", LR"(\\?\UNC\server\share\cs)"},
        {R"(\\?\C:\already\..\kept)", LR"(\\?\C:\already\..\kept)"},
        {"C:\\Игры\\日本", L"\\\\?\\C:\\Игры\\日本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(longPath(c.in), std::wstring(c.out));
    }

    // Relative paths become absolute against the current folder.
    const std::wstring relative = longPath("relative\\x");
    EXPECT_EQ(relative.rfind(LR"(\\?\)", 0), 0u);
    EXPECT_EQ(relative.substr(relative.size() - 11), LR"(\relative\x)");
}

TEST(WinText, Utf8RoundTrip) {
    const std::string text = "Тандемир Ελληνικά 日本語 😀";
    EXPECT_EQ(narrow(widen(text)), text);
    EXPECT_EQ(widen("Ё"), std::wstring(L"\u0401"));
    EXPECT_EQ(widen(""), std::wstring());
    EXPECT_EQ(widen("\xff"), std::wstring(L"\uFFFD")) << "invalid bytes are replaced, not dropped";
}

TEST(UniqueHandle, OwnershipMovesAndCloses) {
    UniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    const HANDLE raw = event.get();

    UniqueKernelHandle moved(std::move(event));
    EXPECT_FALSE(event);
    EXPECT_EQ(moved.get(), raw);

    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
    moved.reset();
    EXPECT_FALSE(moved);
    EXPECT_FALSE(::GetHandleInformation(raw, &flags)) << "reset closed it";

    UniqueFile missing(::CreateFileW(L"Z:\\no\\such\\file", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing) << "INVALID_HANDLE_VALUE is the invalid file handle, not null";
    EXPECT_FALSE(UniqueRegKey()) << "null is the invalid key";
}
#endif

}  // namespace
}  // namespace tandemir
