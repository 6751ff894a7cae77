#include "support/MemoryFileSystem.h"

#include "engine/fs/ReadAheadListing.h"

#include <algorithm>

namespace tandemir {

// A folder holds named entries; a file entry points at shared file data, so that hard links are
// several entries sharing one `FileData`.
struct FileData {
    std::uint64_t index = 0;
    FileTimes times{};
    std::string contents;
    bool readOnly = false;
    bool held = false;  // open in another program without delete sharing
    std::uint32_t links = 0;
};

struct MemoryFileSystem::Node {
    std::string name;                      // as it was made; the folder's key may fold its case
    std::shared_ptr<FileData> file;        // set for files
    std::optional<std::string> linkTarget; // set for symbolic links
    std::map<std::string, std::shared_ptr<Node>> children;  // for folders, by name key
    std::uint64_t index = 0;
    bool isFolder() const { return !file && !linkTarget; }
    bool isLink() const { return linkTarget.has_value(); }
};

struct MemoryFileSystem::Place {
    std::shared_ptr<Node> folder;  // null when the parent is missing
    std::string key;
    std::string name;
};

namespace {

using Node = MemoryFileSystem::Node;

// Failures carry the platform's own codes, so messages read as a real run's would.
FsStatus notFound() { return FsStatus::failure(FsStatus::Kind::NotFound); }
FsStatus exists() { return FsStatus::failure(FsStatus::Kind::AlreadyExists); }
FsStatus denied() { return FsStatus::failure(FsStatus::Kind::AccessDenied); }
// What the platform says of a name of a file another program holds.
FsStatus held() {
#ifdef _WIN32
    return FsStatus::fromNative(32);  // ERROR_SHARING_VIOLATION
#else
    return FsStatus::fromNative(16);  // EBUSY
#endif
}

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

bool isAbsolute(const std::string& target) {
    return target.starts_with("\\") || target.starts_with("/") || (target.size() >= 2 && target[1] == ':');
}

// The entries as they were when the folder was opened, and what the file system itself would say of
// each when asked.
class MemoryListing final : public ReadAheadListing {
public:
    MemoryListing(std::vector<DirEntry> entries, std::map<std::string, FileIdentity> truth)
        : ReadAheadListing(true), entries_(std::move(entries)), truth_(std::move(truth)) {}

private:
    bool fetch(DirEntry& entry) override {
        if (position_ >= entries_.size()) return false;
        entry = entries_[position_++];
        return true;
    }
    std::optional<FileIdentity> askEntry(const std::string& name) override {
        auto it = truth_.find(name);
        return it == truth_.end() ? std::nullopt : std::optional<FileIdentity>(it->second);
    }

    std::vector<DirEntry> entries_;
    std::map<std::string, FileIdentity> truth_;
    std::size_t position_ = 0;
};

// Reads the file's data as it is at each read, so a change made meanwhile shows, as on a real volume.
class MemoryReader final : public FileReader {
public:
    MemoryReader(std::shared_ptr<FileData> file, std::optional<std::pair<std::uint64_t, FsStatus::Kind>> failAt,
                 std::size_t chunk, std::shared_ptr<std::uint64_t> bytesRead)
        : file_(std::move(file)), times_(file_->times), failAt_(failAt), chunk_(chunk), bytesRead_(std::move(bytesRead)) {}

    FsStatus read(std::span<char> into, std::size_t& got) override {
        got = 0;
        std::size_t wanted = chunk_ ? std::min(into.size(), chunk_) : into.size();
        if (failAt_) {
            if (position_ >= failAt_->first) return FsStatus::failure(failAt_->second);
            wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, failAt_->first - position_));
        }
        const std::string& data = file_->contents;
        if (position_ < data.size()) {
            got = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, data.size() - position_));
            std::copy_n(data.data() + position_, got, into.data());
        }
        position_ += got;
        *bytesRead_ += got;
        return FsStatus::success();
    }

    FileTimes times() const override { return times_; }
    std::uint64_t fileIndex() const override { return file_->index; }

private:
    std::shared_ptr<FileData> file_;
    FileTimes times_;  // as opened
    std::optional<std::pair<std::uint64_t, FsStatus::Kind>> failAt_;
    std::size_t chunk_;
    std::shared_ptr<std::uint64_t> bytesRead_;
    std::uint64_t position_ = 0;
};

// What some FUSE file systems put in every directory entry in place of the inode.
constexpr std::uint64_t kDummyIndex = 4294967295u;

constexpr int kMaxLinkHops = 40;

}  // namespace

MemoryFileSystem::MemoryFileSystem() : root_(std::make_shared<Node>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

std::string MemoryFileSystem::nameKey(std::string_view name) const {
    std::string key(name);
    if (!ignoreCase_) return key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (c >= 'a' && c <= 'z') {
            key[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xD0 && i + 1 < key.size()) {
            // Cyrillic а..п (D0 B0..BF) fold to А..П (D0 90..9F); ё (D1 91) to Ё (D0 81).
            auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0xB0 && next <= 0xBF) key[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        } else if (c == 0xD1 && i + 1 < key.size()) {
            // р..я (D1 80..8F) fold to Р..Я (D0 A0..AF).
            auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0x80 && next <= 0x8F) {
                key[i] = static_cast<char>(0xD0);
                key[i + 1] = static_cast<char>(next + 0x20);
            } else if (next == 0x91) {
                key[i] = static_cast<char>(0xD0);
                key[i + 1] = static_cast<char>(0x81);
            }
            ++i;
        }
    }
    return key;
}

struct MemoryFileSystem::HeldFolders {
    std::vector<std::pair<Path, std::shared_ptr<Node>>> roots;
    std::map<Path, std::shared_ptr<Node>> folders;  // by the path they were first reached by
};

// The game folders of a run over the memory side: every call passes to it while it holds its
// folders, which it lets go when it goes. A path outside the roots is refused.
class MemoryGameFolders final : public GameFolders {
public:
    MemoryGameFolders(MemoryFileSystem& fs, std::span<const Path> roots, std::vector<FsStatus> status,
                      std::shared_ptr<MemoryFileSystem::HeldFolders> before)
        : GameFolders({roots.begin(), roots.end()}), fs_(fs), status_(std::move(status)), before_(std::move(before)) {}
    // Game folders opened while others were held (a test looking at the tree during a run) give the
    // others back.
    ~MemoryGameFolders() override { fs_.held_ = std::move(before_); }

    FsStatus rootStatus(std::size_t root) const override { return status_[root]; }
    std::optional<std::string> fileSystemName(std::size_t root) override {
        if (fs_.injected(FsOp::VolumeQuery, roots()[root])) return std::nullopt;
        return fs_.fileSystemName(roots()[root]);
    }
    std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override { return fs_.lockFolder(roots()[root], why); }
    std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why) override {
        const auto free = fs_.freeSpace(roots()[root], why);
        if (!free) return std::nullopt;
        return VolumeSpace{*free, fs_.allocationUnit()};
    }
    FsStatus mayAddNames(const Path&) override { return FsStatus::success(); }
    std::string nameKey(std::string_view name) const override { return fs_.nameKey(name); }
    bool canHoldName(std::string_view name) const override { return fs_.canHoldName(name); }

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        if (!rootOf(folder)) return refused(why), nullptr;
        return fs_.list(folder, mask, why);
    }
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        if (!rootOf(path)) return refused(why), std::nullopt;
        // A root's volume is what the run asks of it before anything else.
        if (roots().end() != std::find(roots().begin(), roots().end(), path)) {
            if (auto failure = fs_.injected(FsOp::VolumeQuery, path)) {
                report(why, *failure);
                return std::nullopt;
            }
        }
        return fs_.identify(path, why);
    }
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        if (!rootOf(path)) return refused(why), nullptr;
        return fs_.openForReading(path, why);
    }
    FsStatus removeFile(const Path& path) override { return rootOf(path) ? fs_.removeFile(path) : outside(); }
    FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) override {
        if (!rootOf(path)) return outside();
        return readOnly ? fs_.restoreReadOnly(path, queried) : fs_.clearReadOnly(path, queried);
    }
    FsStatus createFolder(const Path& path) override { return rootOf(path) ? fs_.createFolder(path) : outside(); }
    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        return rootOf(newPath) && rootOf(existing) ? fs_.createHardLink(newPath, existing) : outside();
    }
    FsStatus renameFile(const Path& from, const Path& to) override {
        return rootOf(from) && rootOf(to) ? fs_.renameFile(from, to) : outside();
    }
    FsStatus exchange(const Path& a, const Path& b) override {
        return rootOf(a) && rootOf(b) ? fs_.exchangeNames(a, b) : outside();
    }
    FsStatus namesRemovable(const Path& path) override { return rootOf(path) ? fs_.namesRemovable(path) : outside(); }
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor) override {
        return holdByName(*this, path, why);
    }
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override {
        if (!rootOf(path)) return refused(why), nullptr;
        return fs_.createNewFile(path, why);
    }

private:
    static FsStatus outside() { return FsStatus::failure(FsStatus::Kind::Other); }
    static void refused(FsStatus* why) { report(why, outside()); }

    MemoryFileSystem& fs_;
    std::vector<FsStatus> status_;
    std::shared_ptr<MemoryFileSystem::HeldFolders> before_;
};

std::unique_ptr<GameFolders> MemoryFileSystem::openGameFolders(std::span<const Path> roots) {
    auto held = std::make_shared<HeldFolders>();
    std::vector<FsStatus> status;
    for (const Path& root : roots) {
        // Opened as the real sides open a root: no link followed anywhere on its path.
        auto node = findWithoutLinks(root);
        Path key = root;
        while (key.size() > 1 && key.back() == '\\') key.pop_back();
        held->roots.emplace_back(key, node);
        status.push_back(node && node->isFolder() ? FsStatus::success() : notFound());
    }
    auto before = std::exchange(held_, std::move(held));
    return std::make_unique<MemoryGameFolders>(*this, roots, std::move(status), std::move(before));
}

std::shared_ptr<Node> MemoryFileSystem::findWithoutLinks(const Path& path) const {
    std::shared_ptr<Node> node = root_;
    for (const auto& part : components(path)) {
        if (part == "." || part == ".." || !node->isFolder()) return nullptr;
        auto it = node->children.find(nameKey(part));
        if (it == node->children.end() || it->second->isLink()) return nullptr;
        node = it->second;
    }
    return node;
}

FsStatus MemoryFileSystem::exchangeNames(const Path& a, const Path& b) {
    if (auto failure = injected(FsOp::Rename, b)) return *failure;
    if (!canExchange_) return FsStatus::failure(FsStatus::Kind::NotSupported);
    auto first = placeOf(a);
    auto second = placeOf(b);
    if (!first.folder || !second.folder) return notFound();
    auto firstIt = first.folder->children.find(first.key);
    auto secondIt = second.folder->children.find(second.key);
    if (firstIt == first.folder->children.end() || secondIt == second.folder->children.end()) return notFound();
    auto one = firstIt->second;
    auto other = secondIt->second;
    if ((one->file && one->file->held) || (other->file && other->file->held)) return held();
    std::swap(one->name, other->name);
    first.folder->children[first.key] = other;
    second.folder->children[second.key] = one;
    return FsStatus::success();
}

std::optional<std::shared_ptr<Node>> MemoryFileSystem::findHeld(const Path& path, bool followLast) const {
    for (const auto& [root, rootNode] : held_->roots) {
        if (path == root) return rootNode;
        if (path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '\\') continue;
        const auto parts = components(path.substr(root.size() + 1));
        std::shared_ptr<Node> node = rootNode;
        Path reached = root;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            reached += "\\" + parts[i];
            if (parts[i] == "." || parts[i] == ".." || !node || !node->isFolder()) return nullptr;
            if (auto it = held_->folders.find(reached); it != held_->folders.end()) {
                node = it->second;
                continue;
            }
            auto child = node->children.find(nameKey(parts[i]));
            if (child == node->children.end()) return nullptr;
            if (child->second->isLink() && (!last || followLast)) return nullptr;  // never followed
            node = child->second;
            if (node->isFolder()) held_->folders[reached] = node;
        }
        return node;
    }
    return std::nullopt;
}

std::shared_ptr<Node> MemoryFileSystem::find(const Path& path, bool followLast) const {
    if (held_) {
        if (auto held = findHeld(path, followLast)) return *held;
    }
    std::vector<std::string> pending = components(path);
    std::reverse(pending.begin(), pending.end());  // taken from the back
    std::vector<std::shared_ptr<Node>> trail{root_};
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (trail.size() > 1) trail.pop_back();
            continue;
        }
        const auto& folder = trail.back();
        if (!folder->isFolder()) return nullptr;
        auto it = folder->children.find(nameKey(part));
        if (it == folder->children.end()) return nullptr;
        const auto& node = it->second;
        if (node->isLink() && (followLast || !pending.empty())) {
            if (++hops > kMaxLinkHops) return nullptr;
            auto target = components(*node->linkTarget);
            if (isAbsolute(*node->linkTarget)) trail.resize(1);
            for (auto t = target.rbegin(); t != target.rend(); ++t) pending.push_back(*t);
            continue;
        }
        trail.push_back(node);
    }
    return trail.back();
}

MemoryFileSystem::Place MemoryFileSystem::placeOf(const Path& path) const {
    auto parts = components(path);
    if (parts.empty()) return {};
    std::string parent;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += parts[i] + "\\";
    auto folder = find(parent, true);
    if (!folder || !folder->isFolder()) return {};
    return {std::move(folder), nameKey(parts.back()), parts.back()};
}

void MemoryFileSystem::addFolder(const Path& path) {
    std::shared_ptr<Node> node = root_;
    for (const auto& part : components(path)) {
        auto& child = node->children[nameKey(part)];
        if (!child) {
            child = std::make_shared<Node>();
            child->name = part;
            child->index = nextIndex_++;
        }
        node = child;
    }
}

void MemoryFileSystem::addFile(const Path& path, const std::string& contents, bool readOnly) {
    auto parts = components(path);
    std::string parent;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += parts[i] + "\\";
    addFolder(parent);
    auto place = placeOf(path);
    auto node = std::make_shared<Node>();
    node->name = place.name;
    node->file = std::make_shared<FileData>();
    node->file->index = nextIndex_++;
    node->file->times = {.creation = static_cast<std::int64_t>(node->file->index) * 1000 + 1,
                         .lastAccess = static_cast<std::int64_t>(node->file->index) * 1000 + 2,
                         .lastWrite = static_cast<std::int64_t>(node->file->index) * 1000 + 3};
    node->file->contents = contents;
    node->file->readOnly = readOnly;
    node->file->links = 1;
    place.folder->children[place.key] = node;
}

void MemoryFileSystem::addLink(const Path& path, const std::string& target) {
    auto parts = components(path);
    std::string parent;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent += parts[i] + "\\";
    addFolder(parent);
    auto place = placeOf(path);
    auto node = std::make_shared<Node>();
    node->name = place.name;
    node->linkTarget = target;
    node->index = nextIndex_++;
    place.folder->children[place.key] = node;
}

void MemoryFileSystem::addByNames(const std::vector<std::string>& names, const std::optional<std::string>& contents) {
    std::shared_ptr<Node> folder = root_;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto& child = folder->children[nameKey(names[i])];
        const bool last = i + 1 == names.size();
        if (!child) {
            child = std::make_shared<Node>();
            child->name = names[i];
            if (last && contents) {
                child->file = std::make_shared<FileData>();
                child->file->index = nextIndex_++;
                child->file->contents = *contents;
                child->file->links = 1;
            } else {
                child->index = nextIndex_++;
            }
        }
        folder = child;
    }
}

FsStatus MemoryFileSystem::nameAllowed(const std::string& name) const {
    if (maxNameLength_ != 0 && name.size() > maxNameLength_) return FsStatus::failure(FsStatus::Kind::Other);
    return FsStatus::success();
}

void MemoryFileSystem::setContents(const Path& path, const std::string& contents) {
    auto node = find(path, false);
    if (!node || !node->file) return;
    node->file->contents = contents;
    // A write moves the time of the last write on, as every real volume does.
    static std::int64_t clock = 1'000'000'000;
    node->file->times.lastWrite = ++clock;
}

std::optional<std::string> MemoryFileSystem::contents(const Path& path) const {
    auto node = find(path, false);
    if (!node || !node->file) return std::nullopt;
    return node->file->contents;
}

std::vector<MemoryFileSystem::Snapshot> MemoryFileSystem::snapshot(const Path& root) const {
    std::vector<Snapshot> out;
    auto start = find(root, true);
    if (!start) return out;
    struct Walk {
        std::vector<Snapshot>& out;
        void operator()(const std::shared_ptr<Node>& folder, const std::string& prefix) {
            for (const auto& [key, child] : folder->children) {
                if (child->isLink()) {
                    out.push_back({prefix + child->name, child->index, 1, "->" + *child->linkTarget, false});
                } else if (child->isFolder()) {
                    out.push_back({prefix + child->name + "\\", 0, 0, "", false});
                    (*this)(child, prefix + child->name + "\\");
                } else {
                    out.push_back({prefix + child->name, child->file->index, child->file->links,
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
    if (auto it = hooks_.find(op); it != hooks_.end() && it->second) {
        auto hook = it->second;  // a hook may replace itself
        hook(path);
    }
    int call = ++calls_[op];
    if (auto it = failOn_.find({op, path}); it != failOn_.end()) {
        return FsStatus::failure(it->second);
    }
    if (auto it = failWhen_.find(op); it != failWhen_.end() && it->second.first(path)) {
        return FsStatus::failure(it->second.second);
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
    auto node = find(path, true);
    return node && node->isFolder();
}

bool MemoryFileSystem::fileExists(const Path& path) {
    auto node = find(path, true);
    return node && !node->isFolder();
}

std::unique_ptr<DirListing> MemoryFileSystem::list(const Path& folder, std::string_view mask,
                                                   FsStatus* why) {
    if (auto failure = injected(FsOp::List, folder)) {
        if (why) *why = *failure;
        return nullptr;
    }
    auto node = find(folder, true);
    if (!node || !node->isFolder()) {
        if (why) *why = notFound();
        return nullptr;
    }
    std::vector<DirEntry> entries;
    std::map<std::string, FileIdentity> truth;
    for (const auto& [key, child] : node->children) {
        if (!maskMatches(mask, child->name)) continue;
        DirEntry entry;
        entry.name = child->name;
        entry.isDirectory = child->isFolder();
        // A link is told by every kind of listing, as a directory entry's type tells it.
        entry.isLink = child->isLink();
        const FileIdentity identity = identityOf(*child, folder + "\\" + child->name);
        if (listingDetail_ == ListingDetail::Identity) entry.identity = identity;
        if (!child->isLink() && listingDetail_ == ListingDetail::IndexOnly) entry.listedIndex = identity.index;
        if (!child->isLink() && listingDetail_ == ListingDetail::DummyIndex) entry.listedIndex = kDummyIndex;
        truth.emplace(child->name, identity);
        entries.push_back(std::move(entry));
    }
    auto listing = std::make_unique<MemoryListing>(std::move(entries), std::move(truth));
    if (!listing->prime(mask)) {
        if (why) *why = notFound();
        return nullptr;
    }
    return listing;
}

std::unique_ptr<DirListing> MemoryFileSystem::listFolder(const Path& folder, FsStatus* why) {
    // A link is not entered, as the real sides open the folder without following it; a drive's root
    // that is one is a second letter for a folder (as subst makes), which a listing goes through.
    if (auto node = find(folder, false); node && node->isLink() && components(folder).size() > 1) {
        if (why) *why = FsStatus::failure(FsStatus::Kind::NotFound);
        return nullptr;
    }
    return list(folder, "*.*", why);
}

std::optional<std::string> MemoryFileSystem::readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) {
    auto reader = openForReading(path, why);
    if (!reader) return std::nullopt;
    std::string bytes;
    char block[4096];
    for (;;) {
        std::size_t got = 0;
        if (FsStatus status = reader->read(block, got); !status.ok()) {
            if (why) *why = status;
            return std::nullopt;
        }
        if (got == 0) return bytes;
        bytes.append(block, got);
        if (bytes.size() > maxBytes) {
            if (why) *why = FsStatus::failure(FsStatus::Kind::Other);
            return std::nullopt;
        }
    }
}

std::optional<FileIdentity> MemoryFileSystem::identify(const Path& path, FsStatus* why) {
    if (auto failure = injected(FsOp::Identify, path)) {
        if (why) *why = *failure;
        return std::nullopt;
    }
    auto node = find(path, false);
    if (!node) {
        if (why) *why = notFound();
        return std::nullopt;
    }
    return identityOf(*node, path);
}

FileIdentity MemoryFileSystem::identityOf(const Node& node, const Path& path) const {
    FileIdentity id;
    id.volume = volumeSerial(path);
    if (node.isLink()) {
        id.index = node.index;
        id.size = node.linkTarget->size();
        id.linkCount = 1;
        id.isLink = true;
        return id;
    }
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
    id.lastWrite = node.file->times.lastWrite;
    return id;
}

std::unique_ptr<FileReader> MemoryFileSystem::openForReading(const Path& path, FsStatus* why) {
    if (auto failure = injected(FsOp::Read, path)) {
        if (why) *why = *failure;
        return nullptr;
    }
    auto node = find(path, false);
    if (!node || !node->file) {
        // As O_NOFOLLOW refuses a link and a folder cannot be read as a file.
        if (why) *why = node ? denied() : notFound();
        return nullptr;
    }
    std::optional<std::pair<std::uint64_t, FsStatus::Kind>> failAt;
    if (auto it = readFailures_.find(path); it != readFailures_.end()) failAt = it->second;
    return std::make_unique<MemoryReader>(node->file, failAt, readChunk_, bytesRead_);
}

FsStatus MemoryFileSystem::removeFile(const Path& path) {
    if (auto failure = injected(FsOp::Delete, path)) return *failure;
    auto place = placeOf(path);
    if (!place.folder) return notFound();
    auto it = place.folder->children.find(place.key);
    if (it == place.folder->children.end()) return notFound();
    const auto& node = it->second;
    if (node->file && node->file->held) return held();
    if (node->isFolder() || (node->file && node->file->readOnly)) return denied();
    if (node->file) --node->file->links;
    place.folder->children.erase(it);
    return FsStatus::success();
}

FsStatus MemoryFileSystem::clearReadOnly(const Path& path, const FileIdentity&) { return markReadOnly(path, false); }

FsStatus MemoryFileSystem::restoreReadOnly(const Path& path, const FileIdentity&) { return markReadOnly(path, true); }

FsStatus MemoryFileSystem::markReadOnly(const Path& path, bool readOnly) {
    if (auto failure = injected(FsOp::SetAttributes, path)) return *failure;
    auto node = find(path, true);
    if (!node) return notFound();
    if (node->file) node->file->readOnly = readOnly;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::createFolder(const Path& path) {
    if (auto failure = injected(FsOp::CreateFolder, path)) return *failure;
    auto place = placeOf(path);
    if (!place.folder) return notFound();
    if (FsStatus allowed = nameAllowed(place.name); !allowed.ok()) return allowed;
    if (place.folder->children.count(place.key)) return exists();
    auto node = std::make_shared<Node>();
    node->name = place.name;
    node->index = nextIndex_++;
    place.folder->children[place.key] = node;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::createHardLink(const Path& newPath, const Path& existing) {
    if (auto failure = injected(FsOp::Link, newPath)) return *failure;
    // As linkat without AT_SYMLINK_FOLLOW: a link at `existing` gets a further name itself.
    auto source = find(existing, false);
    if (!source) return notFound();
    if (source->isFolder()) return denied();
    if (!holdsHardLinks(newPath)) return FsStatus::failure(FsStatus::Kind::NotSupported);
    auto place = placeOf(newPath);
    if (!place.folder) return notFound();
    if (FsStatus allowed = nameAllowed(place.name); !allowed.ok()) return allowed;
    if (place.folder->children.count(place.key)) return exists();
    if (volumeSerial(newPath) != volumeSerial(existing)) return FsStatus::failure(FsStatus::Kind::NotSameDevice);
    auto node = std::make_shared<Node>();
    node->name = place.name;
    if (source->isLink()) {
        node->linkTarget = source->linkTarget;
        node->index = source->index;
    } else {
        if (source->file->links >= maxLinks_) return FsStatus::failure(FsStatus::Kind::TooManyLinks);
        node->file = source->file;
        ++node->file->links;
    }
    place.folder->children[place.key] = node;
    return FsStatus::success();
}

FsStatus MemoryFileSystem::replaceFile(const Path& from, const Path& to) {
    if (auto failure = injected(FsOp::Rename, to)) return *failure;
    return move(from, to, true);
}

FsStatus MemoryFileSystem::move(const Path& from, const Path& to, bool replace) {
    auto source = placeOf(from);
    auto target = placeOf(to);
    if (!source.folder || !target.folder) return notFound();
    auto fromIt = source.folder->children.find(source.key);
    if (fromIt == source.folder->children.end()) return notFound();
    auto moving = fromIt->second;
    if (moving->file && moving->file->held) return held();
    auto toIt = target.folder->children.find(target.key);
    if (toIt != target.folder->children.end()) {
        if (!replace) return exists();
        const auto& replaced = toIt->second;
        if (replaced->file && replaced->file->held) return held();
        if (replaced->isFolder() || (replaced->file && replaced->file->readOnly)) return denied();
        // Two names of one file: the rename succeeds and changes nothing, as POSIX has it.
        if (replaced->file && replaced->file == moving->file) return FsStatus::success();
        if (replaced->file) --replaced->file->links;  // the replaced name goes away
    }
    source.folder->children.erase(fromIt);
    // The name keeps its spelling where it existed already.
    if (toIt == target.folder->children.end()) moving->name = target.name;
    else moving->name = toIt->second->name;
    target.folder->children[target.key] = moving;
    return FsStatus::success();
}

void MemoryFileSystem::holdOpen(const Path& path) {
    if (auto node = find(path, false); node && node->file) node->file->held = true;
}

FsStatus MemoryFileSystem::namesRemovable(const Path& path) {
    auto node = find(path, false);
    return node && node->file && node->file->held ? held() : FsStatus::success();
}

FsStatus MemoryFileSystem::renameFile(const Path& from, const Path& to) {
    if (auto failure = injected(FsOp::Rename, to)) return *failure;
    return move(from, to, false);
}

std::optional<std::string> MemoryFileSystem::fileSystemName(const Path& root) {
    auto parts = components(root);
    std::string first = parts.empty() ? std::string() : parts.front();
    auto it = fileSystemNames_.find(first);
    return it == fileSystemNames_.end() ? std::optional<std::string>("NTFS") : it->second;
}

std::optional<Path> MemoryFileSystem::resolveFolder(const Path& folder) {
    // The same way as find(), keeping the names: links followed, "." and ".." taken away.
    std::vector<std::string> pending = components(folder);
    std::reverse(pending.begin(), pending.end());
    std::vector<std::shared_ptr<Node>> trail{root_};
    std::vector<std::string> names;
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (trail.size() > 1) {
                trail.pop_back();
                names.pop_back();
            }
            continue;
        }
        const auto& current = trail.back();
        if (!current->isFolder()) return std::nullopt;
        auto it = current->children.find(nameKey(part));
        if (it == current->children.end()) return std::nullopt;
        const auto& node = it->second;
        if (node->isLink()) {
            if (++hops > kMaxLinkHops) return std::nullopt;
            auto target = components(*node->linkTarget);
            if (isAbsolute(*node->linkTarget)) {
                trail.resize(1);
                names.clear();
            }
            for (auto t = target.rbegin(); t != target.rend(); ++t) pending.push_back(*t);
            continue;
        }
        trail.push_back(node);
        names.push_back(node->name);
    }
    if (!trail.back()->isFolder() || names.empty()) return std::nullopt;
    Path canonical = names.front();
    for (std::size_t i = 1; i < names.size(); ++i) canonical += "\\" + names[i];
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
    auto node = find(folder, true);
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
    auto node = find(folder, true);
    if (node && node->isFolder()) lockedFolders_->insert(node->index);
}

bool MemoryFileSystem::holdsHardLinks(const Path& folder) {
    auto name = fileSystemName(folder);
    return !name || fileSystemHoldsHardLinks(*name);
}

std::optional<std::uint64_t> MemoryFileSystem::volumeOf(const Path& folder) {
    if (auto failure = injected(FsOp::VolumeQuery, folder)) return std::nullopt;
    if (!folderExists(folder)) return std::nullopt;
    return volumeSerial(folder);
}

namespace {

// Writes into the file's data as it goes, as a real file fills; the space it takes is counted
// against the volume's free space.
class MemoryWriter final : public FileWriter {
public:
    MemoryWriter(std::shared_ptr<FileData> file, Path path, std::function<std::optional<FsStatus>(const Path&)> injected,
                 std::optional<std::uint64_t>& freeSpace)
        : file_(std::move(file)), path_(std::move(path)), injected_(std::move(injected)), freeSpace_(freeSpace) {}

    FsStatus write(std::span<const char> bytes) override {
        if (auto failure = injected_(path_)) return *failure;
        if (freeSpace_) {
            if (bytes.size() > *freeSpace_) return FsStatus::failure(FsStatus::Kind::Other);
            *freeSpace_ -= bytes.size();
        }
        file_->contents.append(bytes.data(), bytes.size());
        ++file_->times.lastWrite;
        return FsStatus::success();
    }

    FsStatus finish(const FileTimes& times, const FileIdentity& like) override {
        file_->times = times;
        file_->readOnly = like.readOnly;
        return FsStatus::success();
    }

private:
    std::shared_ptr<FileData> file_;
    Path path_;
    std::function<std::optional<FsStatus>(const Path&)> injected_;
    std::optional<std::uint64_t>& freeSpace_;
};

}  // namespace

std::unique_ptr<FileWriter> MemoryFileSystem::createNewFile(const Path& path, FsStatus* why) {
    auto fail = [&](FsStatus status) -> std::unique_ptr<FileWriter> {
        report(why, status);
        return nullptr;
    };
    if (auto failure = injected(FsOp::Write, path)) return fail(*failure);
    auto place = placeOf(path);
    if (!place.folder) return fail(notFound());
    if (FsStatus allowed = nameAllowed(place.name); !allowed.ok()) return fail(allowed);
    if (place.folder->children.count(place.key)) return fail(exists());
    auto node = std::make_shared<Node>();
    node->name = place.name;
    node->file = std::make_shared<FileData>();
    node->file->index = nextIndex_++;
    node->file->links = 1;
    place.folder->children[place.key] = node;
    report(why, FsStatus::success());
    return std::make_unique<MemoryWriter>(
        node->file, path, [this](const Path& written) { return injected(FsOp::Write, written); }, freeSpace_);
}

std::optional<std::uint64_t> MemoryFileSystem::freeSpace(const Path& folder, FsStatus* why) {
    if (auto failure = injected(FsOp::VolumeQuery, folder)) {
        report(why, *failure);
        return std::nullopt;
    }
    return freeSpace_.value_or(std::uint64_t{1} << 50);
}

}  // namespace tandemir
