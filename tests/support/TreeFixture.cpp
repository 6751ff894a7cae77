#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/link/ResourceLinker.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#define tandemir_getpid _getpid
#else
#include <unistd.h>
#define tandemir_getpid getpid
#endif

namespace tandemir::testing {

namespace fsys = std::filesystem;

const char* backendName(Backend backend) {
    switch (backend) {
        case Backend::Memory: return "Memory";
        case Backend::MemoryIndexOnly: return "MemoryIndexOnly";
        case Backend::MemoryPerName: return "MemoryPerName";
        case Backend::MemoryNoCase: return "MemoryNoCase";
        case Backend::Real: return "Real";
    }
    return "?";
}

namespace {

// The names of a relative fixture path; "^" stands for a backslash inside a name.
std::vector<std::string> splitNames(const std::string& path) {
    std::vector<std::string> names;
    std::string current;
    for (char c : path) {
        if (c == '\\') {
            if (!current.empty()) names.push_back(std::move(current));
            current.clear();
        } else {
            current += c == '^' ? '\\' : c;
        }
    }
    if (!current.empty()) names.push_back(std::move(current));
    return names;
}

class MemoryTree final : public Tree {
public:
    MemoryTree(MemoryFileSystem::ListingDetail detail, bool ignoreCase) {
        fs_.setListingDetail(detail);
        fs_.setIgnoreCase(ignoreCase);
        // It stands for Windows, whose volumes have no exchange of two names.
        fs_.setCanExchange(!ignoreCase);
    }
    FileSystem& fs() override { return fs_; }
    Path at(const std::string& relative) const override { return "M:\\root\\" + relative; }
    void add(const FileSpec& item) override {
        if (item.path.find('^') != std::string::npos) {
            std::vector<std::string> names{"M:", "root"};
            for (auto& name : splitNames(item.path)) names.push_back(std::move(name));
            fs_.addByNames(names, item.path.ends_with("\\") ? std::nullopt : std::optional<std::string>(item.contents));
            return;
        }
        if (item.path.ends_with("\\")) {
            fs_.addFolder(at(item.path));
        } else if (item.contents.starts_with(">>")) {
            fs_.addLink(at(item.path), at(item.contents.substr(2)));
        } else if (item.contents.starts_with(">")) {
            fs_.addLink(at(item.path), item.contents.substr(1));
        } else if (item.contents.starts_with("@")) {
            fs_.addFolder(at(item.path.substr(0, item.path.rfind('\\'))));
            auto status = fs_.createHardLink(at(item.path), at(item.contents.substr(1)));
            if (!status.ok()) throw std::runtime_error("cannot link " + item.path);
        } else {
            fs_.addFile(at(item.path), item.contents, item.readOnly);
        }
    }
    std::string read(const std::string& relative) const override {
        return fs_.contents(at(relative)).value_or("<missing>");
    }
    void rewrite(const std::string& relative, const std::string& contents) override {
        fs_.setContents(at(relative), contents);
    }
    void rename(const std::string& from, const std::string& to) override {
        if (!fs_.moveName(at(from), at(to)).ok()) throw std::runtime_error("cannot rename " + from);
    }
    MemoryFileSystem* memory() override { return &fs_; }

private:
    MemoryFileSystem fs_;
};

fsys::path toNative(const fsys::path& root, const std::string& relative) {
    std::string slashed = relative;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::replace(slashed.begin(), slashed.end(), '^', '\\');
    return root / fsys::path(std::u8string(slashed.begin(), slashed.end()));
}

}  // namespace

bool onNtfs3g() {
    const char* volume = std::getenv("TANDEMIR_TEST_VOLUME");
    return volume && std::string(volume) == "ntfs-3g";
}

fsys::path testRoot() {
#ifdef _WIN32
    if (const wchar_t* chosen = _wgetenv(L"TANDEMIR_TEST_ROOT"); chosen && *chosen) return fsys::path(chosen);
#else
    if (const char* chosen = std::getenv("TANDEMIR_TEST_ROOT"); chosen && *chosen) return fsys::path(chosen);
#endif
    return fsys::temp_directory_path();
}

namespace {

#ifdef _WIN32
// Under Wine: the Unix path of a Windows path, allocated on the process heap.
using UnixNameFunction = char*(CDECL*)(const WCHAR*);
UnixNameFunction wineUnixName() {
    return reinterpret_cast<UnixNameFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

// One argument as the command line carries it: quoted, its quotes escaped, and the backslashes
// before a quote doubled.
std::wstring commandLineArgument(const std::string& text) {
    const std::wstring wide = fsys::path(std::u8string(text.begin(), text.end())).wstring();
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Runs a shell command on Wine's Unix side and waits for it. Wine gives no handle to wait on for a
// Unix process, so the command leaves a marker file when done, and that is waited for.
bool runUnixCommand(const std::string& command) {
    static std::atomic<int> counter{0};
    const fsys::path marker = fsys::temp_directory_path() /
                              ("tandemir-unix-" + std::to_string(tandemir_getpid()) + "-" + std::to_string(counter++));
    const auto unixName = wineUnixName();
    char* unixMarker = unixName ? unixName(marker.c_str()) : nullptr;
    if (!unixMarker) return false;
    const std::string script = command + "; touch " + "'" + unixMarker + "'";
    ::HeapFree(::GetProcessHeap(), 0, unixMarker);
    std::wstring line = L"sh -c " + commandLineArgument(script);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
    std::error_code ignored;
    for (int waited = 0; waited < 30000; waited += 10) {
        if (fsys::exists(marker, ignored)) {
            fsys::remove(marker, ignored);
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

// A text as one shell word.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Windows makes symbolic links only with a right most accounts lack; Wine does not make them at
// all, but runs a Unix program when asked to, and `ln` makes one on the folder Wine shows.
bool makeSymbolicLink(const fsys::path& link, const std::string& target, bool toFolder) {
    const std::wstring wideTarget = fsys::path(std::u8string(target.begin(), target.end())).wstring();
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine answers TRUE and makes nothing, so what exists afterwards decides.
    if (::CreateSymbolicLinkW(link.c_str(), wideTarget.c_str(), flags) &&
        ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const auto unixName = wineUnixName();
    if (!unixName) return false;
    char* unixLink = unixName(link.c_str());
    if (!unixLink) return false;
    std::string unixTarget = target;
    std::replace(unixTarget.begin(), unixTarget.end(), '\\', '/');
    if (fsys::path(std::u8string(target.begin(), target.end())).is_absolute()) {
        const std::wstring wide = fsys::path(std::u8string(target.begin(), target.end())).wstring();
        if (char* converted = unixName(wide.c_str())) {
            unixTarget = converted;
            ::HeapFree(::GetProcessHeap(), 0, converted);
        }
    }
    const std::string command = "ln -s -- " + shellWord(unixTarget) + " " + shellWord(unixLink);
    ::HeapFree(::GetProcessHeap(), 0, unixLink);
    return runUnixCommand(command);
}
#endif

class RealTree final : public Tree {
public:
    RealTree() : fs_(makePlatformFileSystem()) {
        static std::atomic<int> counter{0};
        root_ = testRoot() /
                ("tandemir-test-" + std::to_string(tandemir_getpid()) + "-" + std::to_string(counter++));
        fsys::remove_all(root_);
        fsys::create_directories(root_);
    }
    ~RealTree() override {
        std::error_code ignored;
#ifdef _WIN32
        // Under Wine, removing a link through Windows removes what it points to, and a link that
        // leads nowhere is not even listed: the Unix side removes the tree as it is.
        if (const auto unixName = wineUnixName()) {
            if (char* unixRoot = unixName(root_.c_str())) {
                const std::string command = "chmod -R u+w -- " + shellWord(unixRoot) + "; rm -rf -- " + shellWord(unixRoot);
                ::HeapFree(::GetProcessHeap(), 0, unixRoot);
                if (runUnixCommand(command)) return;
            }
        }
#endif
        // Read-only files must become writable before Windows lets them go.
        for (auto it = fsys::recursive_directory_iterator(root_, ignored);
             !ignored && it != fsys::recursive_directory_iterator(); it.increment(ignored)) {
            fsys::permissions(it->path(), fsys::perms::owner_write, fsys::perm_options::add, ignored);
        }
        fsys::remove_all(root_, ignored);
    }
    FileSystem& fs() override { return *fs_; }
    Path at(const std::string& relative) const override {
        auto text = root_.u8string();
        std::string path(text.begin(), text.end());
#ifdef _WIN32
        std::replace(path.begin(), path.end(), '/', '\\');
#endif
        return relative.empty() ? path : path + "\\" + relative;
    }
    void add(const FileSpec& item) override {
#ifdef _WIN32
        if (item.path.find('^') != std::string::npos) {
            addThroughUnix(item);
            return;
        }
#endif
        auto native = toNative(root_, item.path);
        if (item.path.ends_with("\\")) {
            fsys::create_directories(native);
            return;
        }
        fsys::create_directories(native.parent_path());
        if (item.contents.starts_with(">")) {
            const bool absolute = item.contents.starts_with(">>");
            std::string target = absolute ? at(item.contents.substr(2)) : item.contents.substr(1);
#ifdef _WIN32
            const bool toFolder = fsys::is_directory(absolute ? fsys::path(std::u8string(target.begin(), target.end()))
                                                              : native.parent_path() / toNative("", target));
            if (!makeSymbolicLink(native, target, toFolder)) throw std::runtime_error("cannot make link " + item.path);
#else
            std::replace(target.begin(), target.end(), '\\', '/');
            fsys::create_symlink(fsys::path(std::u8string(target.begin(), target.end())), native);
#endif
            return;
        }
        if (item.contents.starts_with("@")) {
            fsys::create_hard_link(toNative(root_, item.contents.substr(1)), native);
            return;
        }
        std::ofstream(native, std::ios::binary) << item.contents;
        if (item.readOnly) {
            fsys::permissions(native, fsys::perms::owner_write | fsys::perms::group_write | fsys::perms::others_write,
                              fsys::perm_options::remove);
        }
    }
#ifdef _WIN32
    // A name holding a backslash can be made only from the Unix side of Wine.
    void addThroughUnix(const FileSpec& item) {
        const auto names = splitNames(item.path);
        std::size_t plain = 0;
        fsys::path folder = root_;
        while (plain + 1 < names.size() && names[plain].find('\\') == std::string::npos) {
            folder /= fsys::path(std::u8string(names[plain].begin(), names[plain].end()));
            ++plain;
        }
        fsys::create_directories(folder);
        const auto unixName = wineUnixName();
        char* unixFolder = unixName ? unixName(folder.c_str()) : nullptr;
        if (!unixFolder) throw std::runtime_error("cannot make " + item.path + " here");
        std::string rest;
        for (std::size_t i = plain; i < names.size(); ++i) rest += (rest.empty() ? "" : "/") + names[i];
        const bool isFolder = item.path.ends_with("\\");
        const std::string made = std::string(unixFolder) + "/" + rest;
        ::HeapFree(::GetProcessHeap(), 0, unixFolder);
        const std::string command =
            isFolder ? "mkdir -p -- " + shellWord(made)
                     : "mkdir -p -- \"$(dirname -- " + shellWord(made) + ")\" && printf %s " + shellWord(item.contents) +
                           " > " + shellWord(made);
        if (!runUnixCommand(command)) throw std::runtime_error("cannot make " + item.path);
    }
#endif
    bool canMakeOddNames() const override {
#ifdef _WIN32
        return wineUnixName() != nullptr;
#else
        return true;
#endif
    }
    bool canMakeLinks() const override {
#ifdef _WIN32
        if (wineUnixName()) return true;
        static const bool can = [this] {
            const fsys::path target = root_ / "link-probe-target";
            const fsys::path probe = root_ / "link-probe";
            std::ofstream(target) << "x";
            const bool made = ::CreateSymbolicLinkW(probe.c_str(), L"link-probe-target",
                                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
                              (::GetFileAttributesW(probe.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
            std::error_code ignored;
            fsys::remove(probe, ignored);
            fsys::remove(target, ignored);
            return made;
        }();
        return can;
#else
        return true;
#endif
    }
    std::string read(const std::string& relative) const override {
        std::ifstream in(toNative(root_, relative), std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void rewrite(const std::string& relative, const std::string& contents) override {
        std::ofstream out(toNative(root_, relative), std::ios::binary | std::ios::trunc);
        if (!(out << contents)) throw std::runtime_error("cannot rewrite " + relative);
    }
    void rename(const std::string& from, const std::string& to) override {
        fsys::rename(toNative(root_, from), toNative(root_, to));
    }

private:
    std::unique_ptr<FileSystem> fs_;
    fsys::path root_;
};

}  // namespace

std::unique_ptr<Tree> Tree::make(Backend backend) {
    if (backend == Backend::Real) return std::make_unique<RealTree>();
    using Detail = MemoryFileSystem::ListingDetail;
    const Detail detail = backend == Backend::MemoryIndexOnly ? Detail::IndexOnly
                          : backend == Backend::MemoryPerName ? Detail::NameOnly
                                                              : Detail::Identity;
    return std::make_unique<MemoryTree>(detail, backend == Backend::MemoryNoCase);
}

std::vector<std::string> Tree::snapshot() {
    const auto games = look();
    return snapshotThrough(*games, at(""), [this](const std::string& relative) { return read(relative); });
}

std::vector<std::string> snapshotThrough(GameFolders& games, const Path& root,
                                         const std::function<std::string(const std::string&)>& read) {
    const auto at = [&root](const std::string& relative) { return relative.empty() ? root : root + "\\" + relative; };
    struct Row {
        std::string path;
        bool folder;
        std::uint64_t index;
        bool readOnly;
        bool link;
    };
    std::vector<Row> rows;
    // Walks through the engine's own interface, so both backends are read the same way.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string relative = pending.back();
        pending.pop_back();
        auto listing = games.list(relative.empty() ? at("") : at(relative.substr(0, relative.size() - 1)), "*.*");
        if (!listing) continue;
        DirEntry entry;
        while (listing->next(entry)) {
            std::string path = relative + entry.name;
            if (entry.name.find_first_of("\\/") != std::string::npos) {
                // No path reaches inside such a name; it is shown with "^" for its backslashes.
                std::string shown = entry.name;
                std::replace(shown.begin(), shown.end(), '\\', '^');
                rows.push_back({relative + shown + (entry.isDirectory ? "\\" : ""), true, 0, false, false});
                continue;
            }
            if (entry.isLink) {
                rows.push_back({path, false, 0, false, true});
            } else if (entry.isDirectory) {
                rows.push_back({path + "\\", true, 0, false, false});
                pending.push_back(path + "\\");
            } else {
                // Wine shows a link to a file as the file in a listing; asking the name itself tells.
                auto id = games.identify(at(path));
                const bool link = id && id->isLink;
                rows.push_back({path, false, id && !link ? id->index : 0, id && id->readOnly, link});
            }
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.path < b.path; });
    std::map<std::uint64_t, int> names;
    for (const auto& row : rows) {
        if (!row.folder && !row.link) ++names[row.index];
    }
    std::map<std::uint64_t, char> groups;
    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (row.folder) {
            out.push_back(row.path);
            continue;
        }
        if (row.link) {
            out.push_back(row.path + "|link");
            continue;
        }
        std::string group = ".";
        if (names[row.index] > 1) {
            auto [it, added] = groups.emplace(row.index, static_cast<char>('A' + groups.size()));
            group = std::string(1, it->second);
        }
        out.push_back(row.path + "|" + read(row.path) + "|" + group + (row.readOnly ? "|ro" : ""));
    }
    return out;
}

std::map<std::string, std::string> filesOf(const std::vector<std::string>& snapshot) {
    std::map<std::string, std::string> files;
    for (const auto& row : snapshot) {
        auto bar = row.find('|');
        if (bar == std::string::npos) continue;
        auto second = row.find('|', bar + 1);
        files[row.substr(0, bar)] = row.substr(bar + 1, second - bar - 1);
    }
    return files;
}

void expectNothingLost(const std::map<std::string, std::string>& original,
                       const std::map<std::string, std::string>& after, bool allowTemporaryNames) {
    // Copies by relative name, so each check below is a lookup rather than a scan.
    std::map<std::string, std::vector<std::string>> copies;
    for (const auto& [path, contents] : original) copies[path.substr(1)].push_back(contents);
    for (const auto& [path, contents] : original) {
        if (isTemporaryPath(path)) continue;  // an earlier run's stray, removed when provably one
        auto it = after.find(path);
        ASSERT_NE(it, after.end()) << path << " is gone";
        if (it->second == contents) continue;
        const auto& same = copies[path.substr(1)];
        bool someCopy = std::find(same.begin(), same.end(), it->second) != same.end();
        EXPECT_TRUE(someCopy && it->second.size() == contents.size()) << path << " holds " << it->second;
    }
    if (allowTemporaryNames) return;
    for (const auto& [path, contents] : after) {
        EXPECT_FALSE(isTemporaryPath(path)) << "left behind: " << path;
    }
}

bool isTemporaryPath(const std::string& path) {
    const auto slash = path.find_last_of('\\');
    return isReservedName(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace tandemir::testing
