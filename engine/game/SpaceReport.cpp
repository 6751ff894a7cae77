#include "engine/game/SpaceReport.h"

#include <numeric>
#include <variant>
#include <vector>

#include "engine/game/GameWalk.h"
#include "engine/link/MarkedFolders.h"

namespace tandemir {

void OnceCounter::addName(std::uint64_t size, std::uint32_t names) {
    if (names <= 1) {
        whole_ += size;
        return;
    }
    whole_ += size / names;
    // Kept below the number of names: whole bytes move on at once, only a fraction stays.
    std::uint64_t& remainder = remainders_[names];
    remainder += size % names;
    whole_ += remainder / names;
    remainder %= names;
}

namespace {

// A natural number of any size, as 32-bit digits, lowest first: only what adding fractions needs.
// The common denominator of fractions with up to 1024 (NTFS) or 65000 (ext4) names grows beyond
// any fixed width.
class Natural {
public:
    explicit Natural(std::uint32_t value) : digits_{value} {}

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& digit : digits_) {
            const std::uint64_t product = std::uint64_t{digit} * factor + carry;
            digit = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) digits_.push_back(static_cast<std::uint32_t>(carry));
    }
    void add(const Natural& other) {
        if (other.digits_.size() > digits_.size()) digits_.resize(other.digits_.size(), 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < digits_.size(); ++i) {
            const std::uint64_t sum = std::uint64_t{digits_[i]} + (i < other.digits_.size() ? other.digits_[i] : 0) + carry;
            digits_[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        if (carry != 0) digits_.push_back(static_cast<std::uint32_t>(carry));
    }
    // Divides by `divisor` and returns the remainder.
    std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (std::size_t i = digits_.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | digits_[i];
            digits_[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }
    std::uint32_t modulo(std::uint32_t divisor) const {
        Natural copy = *this;
        return copy.divide(divisor);
    }
    bool notAbove(const Natural& other) const {
        if (digits_.size() != other.digits_.size()) return digits_.size() < other.digits_.size();
        for (std::size_t i = digits_.size(); i-- > 0;) {
            if (digits_[i] != other.digits_[i]) return digits_[i] < other.digits_[i];
        }
        return true;
    }

private:
    void trim() {
        while (digits_.size() > 1 && digits_.back() == 0) digits_.pop_back();
    }
    std::vector<std::uint32_t> digits_;
};

}  // namespace

std::uint64_t OnceCounter::total() const {
    // What is left is one fraction below 1 per number of names, remainder / names: their sum,
    // over their least common denominator, adds its whole bytes. Rounding each fraction, or each
    // number of names' sum, on its own would lose up to a byte per number of names (a file with
    // 2 names, 1 counted, and one with 4 names, 2 counted, are half a byte and two quarters).
    Natural denominator(1);
    std::uint32_t fractions = 0;
    for (const auto& [names, remainder] : remainders_) {
        if (remainder == 0) continue;
        ++fractions;
        denominator.multiply(names / std::gcd(denominator.modulo(names), names));
    }
    if (fractions == 0) return whole_;
    Natural numerator(0);
    for (const auto& [names, remainder] : remainders_) {
        if (remainder == 0) continue;
        Natural share = denominator;
        share.divide(names);
        share.multiply(static_cast<std::uint32_t>(remainder));
        numerator.add(share);
    }
    // The sum of `fractions` fractions below 1 is below `fractions`: its whole part, the largest
    // count whose multiple of the denominator does not pass the numerator.
    std::uint32_t low = 0;
    std::uint32_t high = fractions;
    while (low < high) {
        const std::uint32_t middle = low + (high - low + 1) / 2;
        Natural multiple = denominator;
        multiple.multiply(middle);
        if (multiple.notAbove(numerator)) low = middle;
        else high = middle - 1;
    }
    return whole_ + low;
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

SpaceReportResult reportSpace(std::vector<MarkedFolder> folders, FileSystem& fs, SyncProgress& progress,
                              LinkObserver& observer) {
    SpaceReportResult result;
    // One folder given twice, or one inside another, would count its files twice.
    auto opening = openMarkedFolders(fs, std::move(folders), {.oneFolderOnce = true});
    if (const auto* refused = std::get_if<FolderRefusal>(&opening)) {
        result.message = refusalMessage(*refused);
        return result;
    }
    // Opened once, without following a link on the way; everything is read through them.
    const OpenedFolders& opened = std::get<OpenedFolders>(opening);
    const std::unique_ptr<GameFolders>& games = opened.games;
    const std::vector<Path> resolved = opened.roots();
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
