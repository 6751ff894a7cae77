// The platform's real file system, on real temporary folders, through the interface the engine
// uses. The same cases run against the Win32 side (under Wine here) and the POSIX side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FileSystem.h"
#include "support/TreeFixture.h"

#ifdef _WIN32
#include <windows.h>

#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"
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
void removeTree(FileSystem& fs, const Path& folder) {
#ifdef _WIN32
    if (auto listing = fs.list(folder, "*.*")) {
        DirEntry entry;
        while (listing->next(entry)) {
            const Path child = folder + "\\" + entry.name;
            if (entry.isDirectory) {
                removeTree(fs, child);
            } else if (auto id = fs.identify(child)) {
                if (id->readOnly) fs.clearReadOnly(child, *id);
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

class PlatformFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        const stdfs::path dir =
            testing::testRoot() / ("tandemir-platform-" + std::to_string(random()));
        stdfs::create_directories(dir);
        root = enginePath(dir);
    }
    void TearDown() override { removeTree(*fs, root); }

    Path at(const std::string& relative) const { return root + "\\" + relative; }

    // Sorted names of a listing, folders marked with a trailing backslash.
    std::vector<std::string> namesOf(DirListing& listing) {
        std::vector<std::string> names;
        DirEntry entry;
        while (listing.next(entry)) names.push_back(entry.name + (entry.isDirectory ? "\\" : ""));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<FileSystem> fs = makePlatformFileSystem();
    Path root;
};

TEST_F(PlatformFileSystemTest, IdentityFollowsHardLinks) {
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

TEST_F(PlatformFileSystemTest, ExistenceOfFilesAndFolders) {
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

TEST_F(PlatformFileSystemTest, ListingFiltersByMaskIgnoringCase) {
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

TEST_F(PlatformFileSystemTest, ListingIdentityEqualsIdentify) {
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

TEST_F(PlatformFileSystemTest, ListingOpensOnlyWhenSomethingMatches) {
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

TEST_F(PlatformFileSystemTest, ListingReadsPastOneBatch) {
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

TEST_F(PlatformFileSystemTest, ReadOnlyFileIsDeletedOnlyAfterClearing) {
    writeFile(at("ro.wad"), "keep");
    makeReadOnly(at("ro.wad"));
    auto queried = fs->identify(at("ro.wad"));
    ASSERT_TRUE(queried);
    EXPECT_TRUE(queried->readOnly);

    // Deleting a read-only file fails on every side (the POSIX side refuses it deliberately).
    EXPECT_FALSE(fs->removeFile(at("ro.wad")).ok());
    EXPECT_EQ(readFile(at("ro.wad")), "keep");

    // Renaming over it fails too, and leaves both files as they were.
    writeFile(at("new.wad"), "new");
    EXPECT_FALSE(fs->replaceFile(at("new.wad"), at("ro.wad")).ok());
    EXPECT_EQ(readFile(at("ro.wad")), "keep");
    EXPECT_EQ(readFile(at("new.wad")), "new");

    ASSERT_TRUE(fs->clearReadOnly(at("ro.wad"), *queried).ok());
    auto cleared = fs->identify(at("ro.wad"));
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->readOnly);
#ifdef _WIN32
    // Only the read-only bit goes; Windows reports a file with no other bit as NORMAL or ARCHIVE.
    EXPECT_EQ(cleared->attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL},
              queried->attributes & ~DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL});
#endif
    EXPECT_TRUE(fs->removeFile(at("ro.wad")).ok());
    EXPECT_FALSE(fs->fileExists(at("ro.wad")));
}

TEST_F(PlatformFileSystemTest, CreateFolderMakesExactlyOneLevel) {
    writeFile(at("file"), "x");
    EXPECT_EQ(fs->createFolder(at("missing\\child")).kind, Kind::NotFound);
    EXPECT_FALSE(fs->folderExists(at("missing")));

    EXPECT_TRUE(fs->createFolder(at("one")).ok());
    EXPECT_TRUE(fs->folderExists(at("one")));
    EXPECT_EQ(fs->createFolder(at("one")).kind, Kind::AlreadyExists);
    EXPECT_EQ(fs->createFolder(at("file")).kind, Kind::AlreadyExists);
    EXPECT_EQ(readFile(at("file")), "x");
}

TEST_F(PlatformFileSystemTest, CreateHardLinkRefusesAnExistingName) {
    writeFile(at("one.wad"), "one");
    writeFile(at("two.wad"), "two");
    EXPECT_EQ(fs->createHardLink(at("two.wad"), at("one.wad")).kind, Kind::AlreadyExists);
    EXPECT_EQ(readFile(at("two.wad")), "two");
    EXPECT_EQ(fs->createHardLink(at("three.wad"), at("missing.wad")).kind, Kind::NotFound);
    EXPECT_FALSE(fs->fileExists(at("three.wad")));
}

TEST_F(PlatformFileSystemTest, ReplaceFileKeepsTheOtherNamesData) {
    writeFile(at("new.wad"), "new data");
    writeFile(at("old.wad"), "old");
    ASSERT_TRUE(fs->createHardLink(at("other.wad"), at("old.wad")).ok());

    ASSERT_TRUE(fs->replaceFile(at("new.wad"), at("old.wad")).ok());
    EXPECT_FALSE(fs->fileExists(at("new.wad")));
    EXPECT_EQ(readFile(at("old.wad")), "new data");
    EXPECT_EQ(readFile(at("other.wad")), "old");
    auto other = fs->identify(at("other.wad"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->linkCount, 1u);

    EXPECT_EQ(fs->replaceFile(at("missing.wad"), at("old.wad")).kind, Kind::NotFound);
    EXPECT_EQ(readFile(at("old.wad")), "new data");
}

TEST_F(PlatformFileSystemTest, NamesOutsideTheRussianCodePage) {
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

TEST_F(PlatformFileSystemTest, PathsLongerThanMaxPath) {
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
    EXPECT_TRUE(fs->replaceFile(deep + "\\tmp", file).ok());
    EXPECT_EQ(readFile(at("origin.wad")), "deep");
    ASSERT_TRUE(fs->clearReadOnly(file, *id).ok());
    EXPECT_TRUE(fs->removeFile(file).ok());
    EXPECT_TRUE(fs->volumeOf(deep));
}

TEST_F(PlatformFileSystemTest, FoldersOnOneDriveShareAVolume) {
    ASSERT_TRUE(fs->createFolder(at("a")).ok());
    ASSERT_TRUE(fs->createFolder(at("b")).ok());
    writeFile(at("a\\f"), "x");
    auto a = fs->volumeOf(at("a"));
    auto b = fs->volumeOf(at("b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    auto file = fs->identify(at("a\\f"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->volume, *a);
    EXPECT_FALSE(fs->volumeOf(at("missing")));
}

#ifdef _WIN32
TEST_F(PlatformFileSystemTest, FileSystemNameOfTheDrive) {
    // Wine reports NTFS for every drive; a real Windows temp folder lies on NTFS too.
    EXPECT_EQ(fs->fileSystemName(root.substr(0, 3)), std::optional<std::string>("NTFS"));
    EXPECT_EQ(fs->fileSystemName(root.substr(0, 2)), std::optional<std::string>("NTFS"))
        << "the trailing backslash is added";
    EXPECT_FALSE(fs->fileSystemName(""));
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
