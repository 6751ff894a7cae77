#include "engine/fs/GameFolders.h"

#include <utility>

#include "engine/fs/TemporaryNames.h"

namespace tandemir {

namespace {

Path folderOf(const Path& path) { return path.substr(0, path.rfind('\\')); }

bool isTheFile(const std::optional<FileIdentity>& now, const FileIdentity& held) {
    return now && !now->isDirectory && now->sameFileAs(held);
}

// Held by its name alone: the identity the hold first saw stands for the file, so the side must never
// give a file's index to another while the hold lasts.
class HeldByName final : public TakingHeldFile {
public:
    HeldByName(GameFolders& fs, Path path, const FileIdentity& seen) : TakingHeldFile(fs, std::move(path), seen), seen_(seen) {}

    // The first look is the one the hold itself just made, with nothing done in between; every
    // later one asks the name again, which must still hold the file first seen.
    std::optional<FileIdentity> identity(FsStatus* why) override {
        if (seen_) {
            report(why, FsStatus::success());
            return std::exchange(seen_, std::nullopt);
        }
        FsStatus status;
        auto now = folders().identify(path(), &status);
        if (now && !isTheFile(now, first())) {
            report(why, FsStatus::failure(FsStatus::Kind::NotFound));
            return std::nullopt;
        }
        report(why, status);
        return now;
    }
    FsStatus linkAt(const Path& newPath) override {
        seen_.reset();
        return folders().createHardLink(newPath, path());
    }
    bool linksTheHeldFile() const override { return false; }
    FsStatus moveTo(const std::string& name) override {
        seen_.reset();
        return TakingHeldFile::moveTo(name);
    }
    FsStatus remove() override {
        seen_.reset();
        return TakingHeldFile::remove();
    }

private:
    std::optional<FileIdentity> seen_;
};

}  // namespace

FsStatus HeldFile::linkAs(const std::string& name) { return linkAt(folderOf(path()) + "\\" + name); }

FsStatus TakingHeldFile::lookAt(const Path& name) {
    FsStatus why;
    const auto now = fs_.identify(name, &why);
    if (!now) return why.ok() ? FsStatus::failure(FsStatus::Kind::Other) : why;
    return isTheFile(now, first_) ? FsStatus::success() : FsStatus::failure(FsStatus::Kind::NotFound);
}

FsStatus TakingHeldFile::moveTo(const std::string& name) {
    const Path moved = folderOf(path_) + "\\" + name;
    const FsStatus status = fs_.renameFile(path_, moved);
    if (!status.ok()) return status;
    // Saved under the name since it was held, or not to be told: back it goes.
    if (FsStatus look = lookAt(moved); !look.ok()) return giveBack(moved, look);
    path_ = moved;
    return FsStatus::success();
}

FsStatus TakingHeldFile::remove() {
    // Refused by every side as Windows refuses it, asked of the held file as it is now.
    if (const auto now = identity(); now && now->readOnly) return FsStatus::failure(FsStatus::Kind::AccessDenied);
    const Path taken = folderOf(path_) + "\\" + takingName(first_.index);
    // A name already taken so (by a removal cut short) is taken as it is.
    const bool takenBefore = taken == path_;
    if (!takenBefore) {
        if (FsStatus took = fs_.renameFile(path_, taken); !took.ok()) return took;
        if (FsStatus look = lookAt(taken); !look.ok()) return giveBack(taken, look);
    }
    const FsStatus removed = fs_.removeFile(taken);
    if (removed.ok()) return removed;
    // Still the held file, and still here: under its name again, where that is free.
    if (!takenBefore && !fs_.renameFile(taken, path_).ok()) keptAside_ = taken;
    return removed;
}

// `from` holds a file taken from this hold's name that is not the held one, or one that could not be
// looked at (`look` says which): it goes back under that name, never over another file; where the
// name was taken again meanwhile, it stays where it is.
FsStatus TakingHeldFile::giveBack(const Path& from, const FsStatus& look) {
    const FsStatus back = fs_.renameFile(from, path_);
    if (back.ok()) return look;
    keptAside_ = from;
    return back;
}

std::unique_ptr<HeldFile> holdByName(GameFolders& through, const Path& path, FsStatus* why) {
    auto now = through.identify(path, why);
    if (!now) return nullptr;
    return std::make_unique<HeldByName>(through, path, *now);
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
