#include "engine/game/SpaceReport.h"

#include <tuple>

#include "engine/game/GameWalk.h"
#include "engine/link/FolderChecks.h"

namespace tandemir {

void OnceCounter::addName(std::uint64_t size, std::uint32_t names) {
    if (names <= 1) {
        whole_ += size;
        return;
    }
    whole_ += size / names;
    remainders_[names] += size % names;
}

std::uint64_t OnceCounter::total() const {
    std::uint64_t sum = whole_;
    for (const auto& [names, remainder] : remainders_) sum += remainder / names;
    return sum;
}

namespace {

class Measure final : public GameFolderVisitor {
public:
    Measure(GameFolders& fs, FolderSpace& space, SpaceReport& report, OnceCounter& once, LinkObserver& observer)
        : fs_(fs), space_(space), report_(report), once_(once), observer_(observer) {}

    void onFolder(const Path& folder, const std::vector<DirEntry>& files, const std::vector<std::string>&) override {
        for (const DirEntry& entry : files) {
            std::optional<FileIdentity> identity;
            // Windows' listings bring sizes but not link counts: those cost a query per name.
            if (entry.identity && entry.identity->linkCount != 0) {
                identity = entry.identity;
            } else {
                FsStatus why;
                const Path path = folder + "\\" + entry.name;
                identity = fs_.identify(path, &why);
                if (!identity) {
                    if (why.kind != FsStatus::Kind::NotFound) observer_.onFailure({FsOp::Identify, path, why.nativeError});
                    continue;
                }
                if (identity->isLink || identity->isDirectory) continue;
            }
            const std::uint32_t names = identity->linkCount == 0 ? 1 : identity->linkCount;
            report_.apparentBytes += identity->size;
            once_.addName(identity->size, names);
            if (names > 1) {
                ++space_.sharedFiles;
                space_.sharedBytes += identity->size;
            } else {
                ++space_.ownFiles;
                space_.ownBytes += identity->size;
            }
        }
    }

private:
    GameFolders& fs_;
    FolderSpace& space_;
    SpaceReport& report_;
    OnceCounter& once_;
    LinkObserver& observer_;
};

// The bar steps once per resource place of each folder.
class Steps final : public LinkObserver {
public:
    Steps(LinkObserver& next, SyncProgress& progress) : next_(next), progress_(progress) {}
    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        progress_.stepProgress();
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        counts.add(action);
        next_.onAction(action, path, size);
    }
    void onFailure(const RunFailure& failure) override {
        counts.addFailure(failure);
        next_.onFailure(failure);
    }
    RunCounts counts;

private:
    LinkObserver& next_;
    SyncProgress& progress_;
};

}  // namespace

SpaceReportResult reportSpace(const std::vector<Path>& folders, FileSystem& fs, SyncProgress& progress,
                              LinkObserver& observer) {
    SpaceReportResult result;
    std::vector<Path> resolved;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        auto path = fs.folderExists(folders[i]) ? fs.resolveFolder(folders[i]) : std::nullopt;
        if (!path) {
            result.message = folderMissingMessage(slot);
            return result;
        }
        // One folder given twice, or one inside another, would count its files twice.
        for (std::size_t k = 0; k < resolved.size(); ++k) {
            if (fs.sameName(resolved[k], *path)) {
                result.message = kSameFoldersMessage;
                return result;
            }
            for (const auto& [inner, outer, innerSlot, outerSlot] :
                 {std::tuple{*path, resolved[k], slot, static_cast<int>(k) + 1},
                  std::tuple{resolved[k], *path, static_cast<int>(k) + 1, slot}}) {
                if (inner.size() > outer.size() && inner[outer.size()] == '\\' &&
                    fs.sameName(inner.substr(0, outer.size()), outer)) {
                    result.message = nestedFolderMessage(innerSlot, outerSlot);
                    return result;
                }
            }
        }
        resolved.push_back(std::move(*path));
    }
    // Opened once, without following a link on the way; everything is read through them.
    const std::unique_ptr<GameFolders> games = fs.openGameFolders(resolved);
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        if (!games->rootStatus(i).ok()) {
            result.message = folderMissingMessage(static_cast<int>(i) + 1);
            return result;
        }
    }
    progress.setProgress(static_cast<int>(kResourceCategories.size() * resolved.size()), 0);
    Steps steps(observer, progress);
    OnceCounter once;
    for (const Path& folder : resolved) {
        result.report.folders.push_back({.folder = folder});
        Measure measure(*games, result.report.folders.back(), result.report, once, steps);
        walkGameFolder(*games, folder, measure, steps);
    }
    result.report.diskBytes = once.total();
    result.counts = std::move(steps.counts);
    result.outcome = SyncOutcome::Completed;
    return result;
}

}  // namespace tandemir
