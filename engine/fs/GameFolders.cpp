#include "engine/fs/GameFolders.h"

#include <utility>

namespace tandemir {

namespace {

Path folderOf(const Path& path) { return path.substr(0, path.rfind('\\')); }

class HeldByName final : public HeldFile {
public:
    HeldByName(GameFolders& fs, Path path, FileIdentity seen) : fs_(fs), path_(std::move(path)), seen_(std::move(seen)) {}

    const Path& path() const override { return path_; }
    // The first look is the one the hold itself just made, with nothing done in between; every
    // later one asks the name again.
    std::optional<FileIdentity> identity(FsStatus* why) override {
        if (seen_) {
            report(why, FsStatus::success());
            return std::exchange(seen_, std::nullopt);
        }
        return fs_.identify(path_, why);
    }
    FsStatus linkAs(const std::string& name) override {
        seen_.reset();
        return fs_.createHardLink(folderOf(path_) + "\\" + name, path_);
    }
    FsStatus moveTo(const std::string& name) override {
        seen_.reset();
        const Path moved = folderOf(path_) + "\\" + name;
        const FsStatus status = fs_.renameFile(path_, moved);
        if (status.ok()) path_ = moved;
        return status;
    }
    FsStatus remove() override {
        seen_.reset();
        return fs_.removeFile(path_);
    }

private:
    GameFolders& fs_;
    Path path_;
    std::optional<FileIdentity> seen_;
};

}  // namespace

std::unique_ptr<HeldFile> holdByName(GameFolders& through, const Path& path, FsStatus* why) {
    auto now = through.identify(path, why);
    if (!now) return nullptr;
    return std::make_unique<HeldByName>(through, path, std::move(*now));
}

std::optional<std::size_t> GameFolders::rootOf(const Path& path) const {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        const Path& root = roots_[i];
        if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) continue;
        if (path.size() == root.size() || path[root.size()] == '\\' || root.back() == '\\') return i;
    }
    return std::nullopt;
}

}  // namespace tandemir
