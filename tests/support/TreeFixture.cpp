#include "support/TreeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/ResourceLinker.h"

#ifdef _WIN32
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
        case Backend::Real: return "Real";
    }
    return "?";
}

namespace {

class MemoryTree final : public Tree {
public:
    explicit MemoryTree(MemoryFileSystem::ListingDetail detail) { fs_.setListingDetail(detail); }
    FileSystem& fs() override { return fs_; }
    Path at(const std::string& relative) const override { return "M:\\root\\" + relative; }
    void add(const FileSpec& item) override {
        if (item.path.ends_with("\\")) {
            fs_.addFolder(at(item.path));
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
    MemoryFileSystem* memory() override { return &fs_; }

private:
    MemoryFileSystem fs_;
};

fsys::path toNative(const fsys::path& root, const std::string& relative) {
    std::string slashed = relative;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return root / fsys::path(std::u8string(slashed.begin(), slashed.end()));
}

class RealTree final : public Tree {
public:
    RealTree() : fs_(makePlatformFileSystem()) {
        static std::atomic<int> counter{0};
        root_ = fsys::temp_directory_path() /
                ("tandemir-test-" + std::to_string(tandemir_getpid()) + "-" + std::to_string(counter++));
        fsys::remove_all(root_);
        fsys::create_directories(root_);
    }
    ~RealTree() override {
        std::error_code ignored;
        // Read-only files must become writable before Windows lets them go.
        for (auto it = fsys::recursive_directory_iterator(root_, ignored);
             it != fsys::recursive_directory_iterator(); it.increment(ignored)) {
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
        auto native = toNative(root_, item.path);
        if (item.path.ends_with("\\")) {
            fsys::create_directories(native);
            return;
        }
        fsys::create_directories(native.parent_path());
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
    std::string read(const std::string& relative) const override {
        std::ifstream in(toNative(root_, relative), std::ios::binary);
        if (!in) return "<missing>";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::unique_ptr<FileSystem> fs_;
    fsys::path root_;
};

}  // namespace

std::unique_ptr<Tree> Tree::make(Backend backend) {
    if (backend == Backend::Real) return std::make_unique<RealTree>();
    using Detail = MemoryFileSystem::ListingDetail;
    return std::make_unique<MemoryTree>(backend == Backend::Memory            ? Detail::Identity
                                        : backend == Backend::MemoryIndexOnly ? Detail::IndexOnly
                                                                              : Detail::NameOnly);
}

std::vector<std::string> Tree::snapshot() {
    struct Row {
        std::string path;
        bool folder;
        std::uint64_t index;
        bool readOnly;
    };
    std::vector<Row> rows;
    // Walks through the engine's own interface, so both backends are read the same way.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string relative = pending.back();
        pending.pop_back();
        auto listing = fs().list(relative.empty() ? at("") : at(relative.substr(0, relative.size() - 1)), "*.*");
        if (!listing) continue;
        DirEntry entry;
        while (listing->next(entry)) {
            std::string path = relative + entry.name;
            if (entry.isDirectory) {
                rows.push_back({path + "\\", true, 0, false});
                pending.push_back(path + "\\");
            } else {
                auto id = fs().identify(at(path));
                rows.push_back({path, false, id ? id->index : 0, id && id->readOnly});
            }
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.path < b.path; });
    std::map<std::uint64_t, int> names;
    for (const auto& row : rows) {
        if (!row.folder) ++names[row.index];
    }
    std::map<std::uint64_t, char> groups;
    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (row.folder) {
            out.push_back(row.path);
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
        auto it = after.find(path);
        ASSERT_NE(it, after.end()) << path << " is gone";
        if (it->second == contents) continue;
        const auto& same = copies[path.substr(1)];
        bool someCopy = std::find(same.begin(), same.end(), it->second) != same.end();
        EXPECT_TRUE(someCopy && it->second.size() == contents.size()) << path << " holds " << it->second;
    }
    if (allowTemporaryNames) return;
    for (const auto& [path, contents] : after) {
        EXPECT_EQ(path.find(kTempPrefix), std::string::npos) << "left behind: " << path;
    }
}

}  // namespace tandemir::testing
