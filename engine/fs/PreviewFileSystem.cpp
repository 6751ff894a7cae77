#include "engine/fs/PreviewFileSystem.h"

#include <set>
#include <utility>

#include "engine/fs/ReadAheadListing.h"

namespace tandemir {
namespace {

// Failures read as the real side's would.
FsStatus notFound() { return FsStatus::failure(FsStatus::Kind::NotFound); }
FsStatus exists() { return FsStatus::failure(FsStatus::Kind::AlreadyExists); }
FsStatus denied() { return FsStatus::failure(FsStatus::Kind::AccessDenied); }

// The engine builds every path the same way, but a folder given as "A\" or "A\\B" would otherwise
// name one folder by two keys. Separators are the engine's backslashes; a root may be written with
// the slashes of a POSIX path, which the real side must be given as they are.
Path normalized(const Path& path) {
    Path key;
    key.reserve(path.size());
    for (char c : path) {
        if (c == '\\' && !key.empty() && key.back() == '\\') continue;
        key += c;
    }
    if (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
}

std::pair<Path, std::string> split(const Path& key) {
    auto slash = key.rfind('\\');
    if (slash == Path::npos) return {Path(), key};
    return {key.substr(0, slash), key.substr(slash + 1)};
}

// Folders the preview would make have no index of their own; these never meet a real one's.
constexpr std::uint64_t kMadeFolderIndexBase = std::uint64_t{1} << 62;
// Nor do the files it would make.
constexpr std::uint64_t kMadeFileIndexBase = std::uint64_t{1} << 61;

// Keeps the size of what would be written, so the file reads as written to its end.
class PreviewWriter final : public FileWriter {
public:
    explicit PreviewWriter(PreviewFileSystem::FileState& state) : state_(state) {}
    FsStatus write(std::span<const char> bytes) override {
        state_.real.size += bytes.size();
        return FsStatus::success();
    }
    FsStatus finish(const FileTimes&, const FileIdentity& like) override {
        state_.real.attributes = like.attributes;
        state_.real.readOnly = like.readOnly;
        return FsStatus::success();
    }

private:
    PreviewFileSystem::FileState& state_;
};

}  // namespace

// Delivers the real listing's entries as the overlay says they would be, then the folder's names
// that only the overlay has, in name order. One entry is read ahead so that opening can tell
// whether anything matches.
class PreviewListing final : public ReadAheadListing {
public:
    PreviewListing(PreviewFileSystem& fs, Path key, std::string mask, std::unique_ptr<DirListing> real)
        : fs_(fs), key_(std::move(key)), mask_(std::move(mask)), real_(std::move(real)) {}

private:
    const PreviewFileSystem::Folder* overlay() const {
        auto it = fs_.folders_.find(key_);
        return it == fs_.folders_.end() ? nullptr : &it->second;
    }

    bool fetch(DirEntry& entry) override {
        while (real_) {
            if (!real_->next(entry)) {
                real_.reset();
                break;
            }
            const auto* folder = overlay();
            const std::string key = fs_.real_.nameKey(entry.name);
            auto it = folder ? folder->find(key) : PreviewFileSystem::Folder::const_iterator{};
            if (folder && it != folder->end()) {
                seen_.insert(key);
                if (it->second.kind == PreviewFileSystem::Name::Kind::Removed) continue;
                entry.identity = fs_.identityOf(it->second);
                entry.isDirectory = entry.identity->isDirectory;
                entry.isLink = false;
                entry.listedIndex = 0;
            } else if (entry.identity && !entry.identity->isDirectory) {
                entry.identity = fs_.adjusted(*entry.identity);
            }
            return true;
        }
        // Looked up again at every step: the run may add names to the overlay meanwhile.
        const auto* folder = overlay();
        if (!folder) return false;
        auto it = started_ ? folder->upper_bound(last_) : folder->begin();
        for (; it != folder->end(); ++it) {
            const auto& [name, node] = *it;
            if (node.kind == PreviewFileSystem::Name::Kind::Removed || seen_.count(name) ||
                !maskMatches(mask_, node.name))
                continue;
            started_ = true;
            last_ = name;
            entry = DirEntry{};
            entry.name = node.name;
            entry.identity = fs_.identityOf(node);
            entry.isDirectory = entry.identity->isDirectory;
            return true;
        }
        return false;
    }

    PreviewFileSystem& fs_;
    Path key_;
    std::string mask_;
    std::unique_ptr<DirListing> real_;
    std::set<std::string> seen_;  // real names the overlay also holds, already delivered
    bool started_ = false;
    std::string last_;
};

PreviewFileSystem::PreviewFileSystem(GameFolders& real) : PassThroughGameFolders(real), real_(real) {}

Path PreviewFileSystem::keyOf(const Path& path) const { return real_.nameKey(normalized(path)); }
PreviewFileSystem::~PreviewFileSystem() = default;

const PreviewFileSystem::Name* PreviewFileSystem::overlayName(const Path& path) const {
    auto [folder, name] = split(keyOf(path));
    auto it = folders_.find(folder);
    if (it == folders_.end()) return nullptr;
    auto found = it->second.find(name);
    return found == it->second.end() ? nullptr : &found->second;
}

void PreviewFileSystem::setName(const Path& path, Name name) {
    auto [folder, leaf] = split(keyOf(path));
    auto& names = folders_[folder];
    // A name that exists keeps its spelling, as a rename over it does on every side.
    if (auto existing = names.find(leaf); existing != names.end() && existing->second.kind != Name::Kind::Removed) {
        name.name = existing->second.name;
    } else {
        name.name = split(normalized(path)).second;
    }
    names.insert_or_assign(leaf, std::move(name));
}

PreviewFileSystem::FileState& PreviewFileSystem::touch(const FileIdentity& seen) {
    // The first sight of a file is always the real side's: until touched it has no overlay state.
    auto [it, added] = files_.try_emplace(FileKey{seen.volume, seen.index});
    if (added) it->second.real = seen;
    return it->second;
}

PreviewFileSystem::FileState& PreviewFileSystem::touchAt(const FileIdentity& seen, const Path& path) {
    FileState& state = touch(seen);
    if (state.realName.empty() && !overlayName(path)) state.realName = path;
    return state;
}

FileIdentity PreviewFileSystem::adjusted(FileIdentity identity) const {
    auto it = files_.find(FileKey{identity.volume, identity.index});
    if (it == files_.end()) return identity;
    // A count the real side could not tell stays untold.
    if (identity.linkCount != 0) {
        identity.linkCount = static_cast<std::uint32_t>(static_cast<std::int64_t>(identity.linkCount) +
                                                        it->second.linkDelta);
    }
    if (it->second.readOnly) identity.readOnly = *it->second.readOnly;
    return identity;
}

FileIdentity PreviewFileSystem::identityOf(const Name& name) const {
    if (name.kind == Name::Kind::File) return adjusted(files_.at(name.file).real);
    FileIdentity folder;
    folder.index = name.file.index;
    folder.isDirectory = true;
    folder.linkCount = 1;
    return folder;
}

std::unique_ptr<DirListing> PreviewFileSystem::list(const Path& folder, std::string_view mask,
                                                    FsStatus* why) {
    if (!folderExists(folder)) {
        report(why, notFound());
        return nullptr;
    }
    FsStatus realWhy;
    // A folder the run would make holds only what the run would put in it; the real side may still
    // have a file of that name there (a stray the run removes first), which it cannot list.
    const Name* made = overlayName(folder);
    std::unique_ptr<DirListing> real;
    if (made && made->kind == Name::Kind::Folder) {
        realWhy = notFound();
    } else {
        real = real_.list(folder, mask, &realWhy);
    }
    // "Nothing matches" and "made only by this run" both leave the overlay's names to list.
    if (!real && realWhy.kind != FsStatus::Kind::NotFound) {
        report(why, realWhy);
        return nullptr;
    }
    auto listing = std::make_unique<PreviewListing>(*this, keyOf(folder), std::string(mask), std::move(real));
    if (!listing->prime(mask)) {
        report(why, notFound());
        return nullptr;
    }
    report(why, FsStatus::success());
    return listing;
}

std::optional<FileIdentity> PreviewFileSystem::identify(const Path& path, FsStatus* why) {
    if (const Name* name = overlayName(path)) {
        if (name->kind == Name::Kind::Removed) {
            report(why, notFound());
            return std::nullopt;
        }
        report(why, FsStatus::success());
        return identityOf(*name);
    }
    auto identity = real_.identify(path, why);
    if (!identity || identity->isDirectory) return identity;
    return adjusted(*identity);
}

std::unique_ptr<FileReader> PreviewFileSystem::openForReading(const Path& path, FsStatus* why) {
    const Name* name = overlayName(path);
    if (!name) return real_.openForReading(path, why);
    if (name->kind != Name::Kind::File) {
        report(why, name->kind == Name::Kind::Removed ? notFound() : denied());
        return nullptr;
    }
    // Every name the run makes is a further name of a file it found, so one real name is known.
    auto it = files_.find(name->file);
    if (it == files_.end() || it->second.realName.empty()) {
        report(why, notFound());
        return nullptr;
    }
    return real_.openForReading(it->second.realName, why);
}

FsStatus PreviewFileSystem::removeFile(const Path& path) {
    FsStatus why;
    auto identity = identify(path, &why);
    if (!identity) return why;
    if (identity->isDirectory || identity->readOnly) return denied();
    --touch(*identity).linkDelta;
    setName(path, {Name::Kind::Removed, {}, {}});
    return FsStatus::success();
}

FsStatus PreviewFileSystem::setReadOnly(const Path& path, const FileIdentity&, bool readOnly) {
    FsStatus why;
    auto identity = identify(path, &why);
    if (!identity) return why;
    if (!identity->isDirectory) touch(*identity).readOnly = readOnly;
    return FsStatus::success();
}

FsStatus PreviewFileSystem::createFolder(const Path& path) {
    if (folderExists(path) || fileExists(path)) return exists();
    if (!folderExists(split(normalized(path)).first)) return notFound();
    setName(path, {Name::Kind::Folder, FileKey{0, kMadeFolderIndexBase + nextFolderIndex_++}, {}});
    return FsStatus::success();
}

FsStatus PreviewFileSystem::createHardLink(const Path& newPath, const Path& existing) {
    FsStatus why;
    auto source = identify(existing, &why);
    if (!source) return why;
    if (source->isDirectory) return denied();
    if (folderExists(newPath) || fileExists(newPath)) return exists();
    if (!folderExists(split(normalized(newPath)).first)) return notFound();
    FileState& state = touchAt(*source, existing);
    ++state.linkDelta;
    setName(newPath, {Name::Kind::File, FileKey{source->volume, source->index}, {}});
    return FsStatus::success();
}

FsStatus PreviewFileSystem::move(const Path& from, const Path& to) {
    FsStatus why;
    auto moving = identify(from, &why);
    if (!moving) return why;
    if (!folderExists(split(normalized(to)).first)) return notFound();
    if (auto replaced = identify(to, nullptr)) {
        if (replaced->isDirectory || replaced->readOnly) return denied();
        --touch(*replaced).linkDelta;
    }
    touchAt(*moving, from);
    setName(from, {Name::Kind::Removed, {}, {}});
    setName(to, {Name::Kind::File, FileKey{moving->volume, moving->index}, {}});
    return FsStatus::success();
}

FsStatus PreviewFileSystem::renameFile(const Path& from, const Path& to) {
    if (folderExists(to) || fileExists(to)) return exists();
    return move(from, to);
}

FsStatus PreviewFileSystem::exchange(const Path& a, const Path& b) {
    FsStatus why;
    const auto first = identify(a, &why);
    if (!first) return why;
    const auto second = identify(b, &why);
    if (!second) return why;
    if (first->isDirectory || second->isDirectory) return denied();
    touchAt(*first, a);
    touchAt(*second, b);
    setName(a, {Name::Kind::File, FileKey{second->volume, second->index}, {}});
    setName(b, {Name::Kind::File, FileKey{first->volume, first->index}, {}});
    return FsStatus::success();
}

FsStatus PreviewFileSystem::namesRemovable(const Path& path) {
    const Name* name = overlayName(path);
    if (!name) return real_.namesRemovable(path);
    if (name->kind == Name::Kind::Removed) return notFound();
    if (name->kind != Name::Kind::File) return FsStatus::success();
    const auto it = files_.find(name->file);
    if (it == files_.end() || it->second.realName.empty()) return FsStatus::success();  // made by the preview
    return real_.namesRemovable(it->second.realName);
}

std::unique_ptr<HeldFile> PreviewFileSystem::hold(const Path& path, FsStatus* why, HoldFor) {
    return holdByName(*this, path, why);
}

std::unique_ptr<FileWriter> PreviewFileSystem::createNewFile(const Path& path, FsStatus* why) {
    const Path folder = split(normalized(path)).first;
    if (folderExists(path) || fileExists(path)) {
        report(why, exists());
        return nullptr;
    }
    auto parent = identify(folder, why);
    if (!parent || !parent->isDirectory) {
        report(why, notFound());
        return nullptr;
    }
    FileIdentity made;
    made.volume = parent->volume;
    made.index = kMadeFileIndexBase + nextFileIndex_++;
    made.linkCount = 1;
    FileState& state = touch(made);
    setName(path, {Name::Kind::File, FileKey{made.volume, made.index}, {}});
    report(why, FsStatus::success());
    return std::make_unique<PreviewWriter>(state);
}

}  // namespace tandemir
