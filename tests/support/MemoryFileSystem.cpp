#include "support/MemoryFileSystem.h"

#include <algorithm>

namespace tandemir {

// A folder holds named entries; a file entry points at shared file data, so that hard links are
// several entries sharing one `FileData`.
struct FileData {
    std::uint64_t index = 0;
    std::string contents;
    bool readOnly = false;
    std::uint32_t links = 0;
};

struct MemoryFileSystem::Node {
    std::shared_ptr<FileData> file;                       // set for files
    std::map<std::string, std::shared_ptr<Node>> children;  // for folders
    std::uint64_t index = 0;
    bool isFolder() const { return !file; }
};

namespace {

using Node = MemoryFileSystem::Node;

// Failures carry the platform's own codes, so messages read as a real run's would.
FsStatus notFound() { return FsStatus::failure(FsStatus::Kind::NotFound); }
FsStatus exists() { return FsStatus::failure(FsStatus::Kind::AlreadyExists); }
FsStatus denied() { return FsStatus::failure(FsStatus::Kind::AccessDenied); }

std::vector<std::string> components(const Path& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

class MemoryListing final : public DirListing {
public:
    explicit MemoryListing(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
    bool next(DirEntry& entry) override {
        if (position_ >= entries_.size()) return false;
        entry = entries_[position_++];
        return true;
    }

private:
    std::vector<DirEntry> entries_;
    std::size_t position_ = 0;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

namespace {

std::shared_ptr<Node> find(const std::shared_ptr<Node>& root, const std::vector<std::string>& parts,
                           std::size_t count) {
    std::shared_ptr<Node> node = root;
    for (std::size_t i = 0; i < count; ++i) {
        if (!node->isFolder()) return nullptr;
        auto it = node->children.find(parts[i]);
        if (it == node->children.end()) return nullptr;
        node = it->second;
    }
    return node;
}

std::shared_ptr<Node> find(const std::shared_ptr<Node>& root, const Path& path) {
    auto parts = components(path);
    return find(root, parts, parts.size());
}

// The folder that holds a path's last name, and that name; no folder when the parent is missing.
struct Place {
    std::shared_ptr<Node> folder;
    std::string name;
};

Place placeOf(const std::shared_ptr<Node>& root, const Path& path) {
    auto parts = components(path);
    if (parts.empty()) return {};
    auto parent = find(root, parts, parts.size() - 1);
    if (!parent || !parent->isFolder()) return {};
    return {std::move(parent), std::move(parts.back())};
}

}  // namespace

void MemoryFileSystem::addFolder(const Path& path) {
    std::shared_ptr<Node> node = root_;
    for (const auto& part : components(path)) {
        auto& child = node->children[part];
        if (!child) {
            child = std::make_shared<Node>();
            child->index = nextIndex_++;
        }
        node = child;
    }
}

void MemoryFileSystem::addFile(const Path& path, const std::string& contents, bool readOnly) {
    auto parts = components(path);
    std::string name = parts.back();
    parts.pop_back();
    std::string parent;
    for (const auto& part : parts) parent += part + "\\";
    addFolder(parent);
    auto folder = find(root_, parent);
    auto node = std::make_shared<Node>();
    node->file = std::make_shared<FileData>();
    node->file->index = nextIndex_++;
    node->file->contents = contents;
    node->file->readOnly = readOnly;
    node->file->links = 1;
    folder->children[name] = node;
}

std::optional<std::string> MemoryFileSystem::contents(const Path& path) const {
    auto node = find(root_, path);
    if (!node || node->isFolder()) return std::nullopt;
    return node->file->contents;
}

std::vector<MemoryFileSystem::Snapshot> MemoryFileSystem::snapshot(const Path& root) const {
    std::vector<Snapshot> out;
    auto start = find(root_, root);
    if (!start) return out;
    struct Walk {
        std::vector<Snapshot>& out;
        void operator()(const std::shared_ptr<Node>& folder, const std::string& prefix) {
            for (const auto& [name, child] : folder->children) {
                if (child->isFolder()) {
                    out.push_back({prefix + name + "\\", 0, 0, "", false});
                    (*this)(child, prefix + name + "\\");
                } else {
                    out.push_back({prefix + name, child->file->index, child->file->links,
                                   child->file->contents, child->file->readOnly});
                }
            }
        }
    };
    Walk{out}(start, "");
    return out;
}

void MemoryFileSystem::failOn(FsOp op, const Path& path, FsStatus::Kind kind) {
    failOn_[{op, path}] = kind;
}

void MemoryFileSystem::failNth(FsOp op, int n, FsStatus::Kind kind) { failNth_[op] = {n, kind}; }

void MemoryFileSystem::setVolume(const Path& mountPoint, std::uint64_t serial) {
    std::string key;
    for (const auto& part : components(mountPoint)) key += part + "\\";
    volumes_[key] = serial;
}

void MemoryFileSystem::setFileSystemName(const std::string& firstComponent, const std::string& name) {
    fileSystemNames_[firstComponent] = name;
}

int MemoryFileSystem::callCount(FsOp op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

std::optional<FsStatus> MemoryFileSystem::injected(FsOp op, const Path& path) {
    int call = ++calls_[op];
    if (auto it = failOn_.find({op, path}); it != failOn_.end()) {
        return FsStatus::failure(it->second);
    }
    if (auto it = failNth_.find(op); it != failNth_.end() && it->second.first == call) {
        return FsStatus::failure(it->second.second);
    }
    return std::nullopt;
}

std::uint64_t MemoryFileSystem::volumeSerial(const Path& path) const {
    std::string key;
    std::uint64_t serial = 1;
    for (const auto& part : components(path)) {
        key += part + "\\";
        if (auto it = volumes_.find(key); it != volumes_.end()) serial = it->second;
    }
    return serial;
}

bool MemoryFileSystem::folderExists(const Path& path) {
    auto node = find(root_, path);
    return node && node->isFolder();
}

bool MemoryFileSystem::fileExists(const Path& path) {
    auto node = find(root_, path);
    return node && !node->isFolder();
}

std::unique_ptr<DirListing> MemoryFileSystem::list(const Path& folder, std::string_view mask,
                                                   FsStatus* why) {
    if (auto failure = injected(FsOp::List, folder)) {
        if (why) *why = *failure;
        return nullptr;
    }
    auto node = find(root_, folder);
    if (!node || !node->isFolder()) {
        if (why) *why = notFound();
        return nullptr;
    }
    std::vector<DirEntry> entries;
    for (const auto& [name, child] : node->children) {
        if (!maskMatches(mask, name)) continue;
        DirEntry entry;
        entry.name = name;
        entry.isDirectory = child->isFolder();
        if (listingDetail_ == ListingDetail::Identity) entry.identity = identityOf(*child, folder + "\\" + name);
        if (listingDetail_ == ListingDetail::IndexOnly) entry.listedIndex = child->isFolder() ? child->index : child->file->index;
        entries.push_back(std::move(entry));
    }
    if (entries.empty() && !maskMatches(mask, ".")) {
        if (why) *why = notFound();
        return nullptr;
    }
    return std::make_unique<MemoryListing>(std::move(entries));
}

std::optional<FileIdentity> MemoryFileSystem::identify(const Path& path, FsStatus* why) {
    if (auto failure = injected(FsOp::Identify, path)) {
        if (why) *why = *failure;
        return std::nullopt;
    }
    auto node = find(root_, path);
    if (!node) {
        if (why) *why = notFound();
        return std::nullopt;
    }
    return identityOf(*node, path);
}

FileIdentity MemoryFileSystem::identityOf(const Node& node, const Path& path) const {
    FileIdentity id;
    id.volume = volumeSerial(path);
    if (node.isFolder()) {
        id.index = node.index;
        id.isDirectory = true;
        id.linkCount = 1;
        return id;
    }
    id.index = node.file->index;
    id.size = node.file->contents.size();
    id.readOnly = node.file->readOnly;
    id.attributes = node.file->readOnly ? 1u : 0u;
    id.linkCount = node.file->links;
    return id;
}

FsStatus MemoryFileSystem::removeFile(const Path& path) {
    if (auto failure = injected(FsOp::Delete, path)) return *failure;
    auto place = placeOf(root_, path);
    if (!place.folder) return notFound();
    auto it = place.folder->children.find(place.name);
    if (it == place.folder->children.end()) return notFound();
    if (it->second->isFolder() || it->second->file->readOnly) {
        return denied();
    }
    --it->second->file->links;
    place.folder->children.erase(it);
    return FsStatus::success();
}

FsStatus MemoryFileSystem::clearReadOnly(const Path& path, const FileIdentity&) {
    if (auto failure = injected(FsOp::SetAttributes, path)) return *failure;
    auto node = find(root_, path);
    if (!node) return notFound();
    if (!node->isFolder()) node->file->readOnly = false;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::createFolder(const Path& path) {
    if (auto failure = injected(FsOp::CreateFolder, path)) return *failure;
    auto place = placeOf(root_, path);
    if (!place.folder) return notFound();
    if (place.folder->children.count(place.name)) {
        return exists();
    }
    auto node = std::make_shared<Node>();
    node->index = nextIndex_++;
    place.folder->children[place.name] = node;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::createHardLink(const Path& newPath, const Path& existing) {
    if (auto failure = injected(FsOp::Link, newPath)) return *failure;
    auto source = find(root_, existing);
    if (!source) return notFound();
    if (source->isFolder()) return denied();
    auto place = placeOf(root_, newPath);
    if (!place.folder) return notFound();
    if (place.folder->children.count(place.name)) {
        return exists();
    }
    if (volumeSerial(newPath) != volumeSerial(existing)) {
        return FsStatus::failure(FsStatus::Kind::NotSameDevice);
    }
    if (source->file->links >= maxLinks_) {
        return FsStatus::failure(FsStatus::Kind::TooManyLinks);
    }
    auto node = std::make_shared<Node>();
    node->file = source->file;
    ++node->file->links;
    place.folder->children[place.name] = node;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::replaceFile(const Path& from, const Path& to) {
    if (auto failure = injected(FsOp::Rename, to)) return *failure;
    auto source = placeOf(root_, from);
    auto target = placeOf(root_, to);
    if (!source.folder || !target.folder) return notFound();
    auto fromIt = source.folder->children.find(source.name);
    if (fromIt == source.folder->children.end()) return notFound();
    auto toIt = target.folder->children.find(target.name);
    if (toIt != target.folder->children.end()) {
        if (toIt->second->isFolder() || toIt->second->file->readOnly) {
            return denied();
        }
        --toIt->second->file->links;  // the replaced name goes away
    }
    auto moving = fromIt->second;
    source.folder->children.erase(fromIt);
    target.folder->children[target.name] = moving;
    return FsStatus::success();
}

std::optional<std::string> MemoryFileSystem::fileSystemName(const Path& root) {
    auto parts = components(root);
    std::string first = parts.empty() ? std::string() : parts.front();
    auto it = fileSystemNames_.find(first);
    return it == fileSystemNames_.end() ? std::optional<std::string>("NTFS") : it->second;
}

std::optional<Path> MemoryFileSystem::resolveFolder(const Path& folder) {
    if (!folderExists(folder)) return std::nullopt;
    Path canonical;
    for (char c : folder) {
        if (c == '/') c = '\\';
        if (c == '\\' && !canonical.empty() && canonical.back() == '\\') continue;
        canonical += c;
    }
    if (canonical.size() > 1 && canonical.back() == '\\') canonical.pop_back();
    return canonical;
}

namespace {

class MemoryFolderLock final : public FolderLock {
public:
    MemoryFolderLock(std::shared_ptr<std::set<std::uint64_t>> locked, std::uint64_t folder)
        : locked_(std::move(locked)), folder_(folder) {}
    ~MemoryFolderLock() override { locked_->erase(folder_); }

private:
    std::shared_ptr<std::set<std::uint64_t>> locked_;
    std::uint64_t folder_;
};

}  // namespace

std::unique_ptr<FolderLock> MemoryFileSystem::lockFolder(const Path& folder, FsStatus* why) {
    auto node = find(root_, folder);
    if (!node || !node->isFolder()) {
        if (why) *why = notFound();
        return nullptr;
    }
    // Keyed by the folder itself, so that two texts of one folder meet.
    if (!lockedFolders_->insert(node->index).second) {
        if (why) *why = FsStatus::failure(FsStatus::Kind::InUse);
        return nullptr;
    }
    if (why) *why = FsStatus::success();
    return std::make_unique<MemoryFolderLock>(lockedFolders_, node->index);
}

void MemoryFileSystem::lockFromAnotherProcess(const Path& folder) {
    auto node = find(root_, folder);
    if (node && node->isFolder()) lockedFolders_->insert(node->index);
}

std::optional<std::uint64_t> MemoryFileSystem::volumeOf(const Path& folder) {
    if (auto failure = injected(FsOp::VolumeQuery, folder)) return std::nullopt;
    if (!folderExists(folder)) return std::nullopt;
    return volumeSerial(folder);
}

}  // namespace tandemir
