#pragma once
// What the linker knows of one folder as it walks: the source folder's names, read whole, with what
// each target folder held under them. Used by the linker and its in-step memory only.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/link/BlockStorage.h"
#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "engine/link/InStepRecord.h"
#include "engine/link/NameRules.h"
#include "engine/link/TargetRule.h"

namespace tandemir {
namespace linker {

// One source folder's entries, read whole on entering it, and what each target folder held under
// the same names when it was listed. A folder may hold 100 000 names and eight targets take part at
// once, so a target adds one byte per source name, and more only where it spells a name otherwise
// or its listing shows another size; its other names are never kept. What a target held is a hint
// only: a name it lacked is linked straight away, and if the link then finds the name taken (made
// since), the target is asked properly.
class FolderNames {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    FolderNames(const GameFolders& fs, std::size_t targets) : fs_(fs), held_(targets), checks_(targets) {}

    void readSource(DirListing& listing) {
        DirEntry entry;
        while (listing.next(entry)) addSource(entry);
        indexNames();
    }

    // Only the names given, the rest of the folder being known to need nothing: its print and what
    // the walk remembers of it are then not known, and nothing is remembered from it.
    void recall(const std::vector<DirEntry>& entries) {
        for (const DirEntry& entry : entries) addSource(entry);
        indexNames();
        recalled_ = true;
    }
    bool recalled() const { return recalled_; }

    // A sum over the folder's entries (name key, kind, file index), whatever their order: two
    // listings with one print hold the same names of the same files.
    std::uint64_t sourcePrint() const { return sourcePrint_; }
    // Only plain files and folders under safe names, no two of one key, and no .ztmp name: a folder
    // that a walk as a source would change nothing in.
    bool plain() const { return plain_; }
    // Whether every name is one the walk may use.
    bool allSafe() const { return allSafe_; }
    bool holdsZtmp() const { return holdsZtmp_; }

    std::size_t size() const { return names_.size(); }
    // Whether another entry of this listing is the same name where letter case does not count.
    bool hasTwin(std::size_t i) const { return names_[i].twin; }

    // Entry `i` as the listing gave it, as far as the walk reads it.
    void entryAt(std::size_t i, DirEntry& entry) const {
        const SourceName& n = names_[i];
        entry.name.assign(nameOf(i));
        entry.isDirectory = n.isDirectory;
        entry.isLink = n.isLink;
        entry.identity.reset();
        entry.listedIndex = 0;
        if (n.hasIdentity) {
            entry.identity = identityOf(i);
        } else {
            entry.listedIndex = n.index;
        }
    }

    // Target `t`'s listing, entry by entry; `complete` false once it cannot tell a file's identity,
    // and then nothing of it is known.
    void startTarget(std::size_t t) {
        held_[t].assign(names_.size(), TargetAction::Link);
        checks_[t] = {};
    }
    void noteTarget(std::size_t t, const DirEntry& entry) {
        TargetCheck& check = checks_[t];
        if (held_[t].empty()) {
            check.comparable = false;
            return;
        }
        const std::string key = fs_.nameKey(entry.name);
        const std::uint64_t index = entry.identity ? entry.identity->index : entry.listedIndex;
        check.print += entryPrint(key, entry.isDirectory, entry.isLink, index);
        if (entry.isDirectory && !entry.isLink) {
            if (check.comparable) check.folders.push_back(entry.name);
        } else {
            check.holdsZtmp = check.holdsZtmp || (!entry.isLink && endsWithZtmp(entry.name));
        }
        check.plainAsSource = check.plainAsSource && !entry.isLink && isSafeName(entry.name) && fs_.canHoldName(entry.name);
        const std::size_t i = find(key);
        if (i == kNone) {
            addDifference(check, {entry.name, {}, sizeOf(entry), std::nullopt});
            return;
        }
        if (held_[t][i] != TargetAction::Link) {
            held_[t][i] = TargetAction::Ambiguous;
            check.comparable = false;
            return;
        }
        ++check.matched;
        const SourceName& source = names_[i];
        // Where both listings told sizes, a size that differs needs no act.
        const TargetAction action = decideTarget(factsOf(i), NameFacts::listed(entry));
        const std::uint64_t size = action == TargetAction::KeepOtherSize ? entry.identity->size : 0;
        held_[t][i] = action;
        const bool targetFolder = entry.isDirectory && !entry.isLink;
        const bool sameFile = action == TargetAction::AlreadyOneFile && !targetFolder;
        const bool spelledOtherwise = nameOf(i) != entry.name;
        std::uint32_t differenceAt = 0;
        if (!source.isDirectory && (action == TargetAction::Ask || action == TargetAction::Replace ||
                                    action == TargetAction::KeepOtherSize)) {
            addDifference(check, {entry.name, std::string(nameOf(i)), sizeOf(entry), sizeOf(i)});
            if (check.comparable) differenceAt = static_cast<std::uint32_t>(check.differences.size());
        } else if (spelledOtherwise || action == TargetAction::Skip || targetFolder != source.isDirectory) {
            check.comparable = false;
        }
        if (!sameFile && (spelledOtherwise || action == TargetAction::KeepOtherSize || differenceAt != 0)) {
            Detail detail{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(t), size, 0, 0, differenceAt};
            if (spelledOtherwise) {
                detail.nameAt = static_cast<std::uint32_t>(detailText_.size());
                detail.nameLength = static_cast<std::uint32_t>(entry.name.size());
                detailText_ += entry.name;
            }
            details_.push_back(detail);
        }
    }
    // A name in the reserved form, which the walk does not note: taken as a source, the folder
    // would show it.
    void noteTargetReserved(std::size_t t) { checks_[t].plainAsSource = false; }
    void forgetTarget(std::size_t t) {
        held_[t] = {};
        checks_[t] = {};
        checks_[t].comparable = false;
        std::erase_if(details_, [t](const Detail& d) { return d.target == t; });
    }
    // Once every target is read: details are found by source name.
    void finishTargets() {
        std::sort(details_.begin(), details_.end(), [](const Detail& a, const Detail& b) {
            return a.owner != b.owner ? a.owner < b.owner : a.target < b.target;
        });
    }

    using Difference = InStepRecord::Difference;

    // Whether target `t`'s listing held every source name, each the same file or a folder where the
    // source has one, spelled alike, but for a few differences: what the walk needs to know of it
    // again later without reading it.
    bool comparable(std::size_t t) const {
        return known(t) && checks_[t].comparable && checks_[t].matched == names_.size() && plain_;
    }
    std::uint64_t targetPrint(std::size_t t) const { return checks_[t].print; }
    const std::vector<std::string>& targetFolders(std::size_t t) const { return checks_[t].folders; }
    // Whether the walk, taking target `t`'s folder as a source, would only link, replace or leave
    // files: no link, no name it may not use, no .ztmp name to delete.
    bool targetPlainAsSource(std::size_t t, bool deleteZtmp) const {
        return checks_[t].plainAsSource && !(deleteZtmp && checks_[t].holdsZtmp);
    }
    const std::vector<Difference>& differences(std::size_t t) const { return checks_[t].differences; }

    // Target `t` as it was found, without reading it again. `namesWereTheSource`: these names are
    // those of the recorded source folder (same print), and the target is the recorded target;
    // otherwise these names are the recorded target's and the target is the recorded source.
    void assume(std::size_t t, const InStepRecord& seen, bool namesWereTheSource) {
        held_[t].resize(names_.size());
        std::fill(held_[t].begin(), held_[t].end(), TargetAction::AlreadyOneFile);
        checks_[t] = {};
        checks_[t].comparable = namesWereTheSource;
        checks_[t].print = namesWereTheSource ? seen.targetPrint : seen.sourcePrint;
        checks_[t].matched = names_.size();
        if (namesWereTheSource) {
            checks_[t].folders = seen.targetFolders;
            checks_[t].plainAsSource = seen.targetPlain;
        }
        for (const Difference& d : seen.differences) {
            if (namesWereTheSource) checks_[t].differences.push_back(d);
            const auto differenceAt = static_cast<std::uint32_t>(namesWereTheSource ? checks_[t].differences.size() : 0);
            const std::string& mine = namesWereTheSource ? d.sourceName : d.targetName;
            const std::string& theirs = namesWereTheSource ? d.targetName : d.sourceName;
            if (mine.empty()) continue;  // a name only the target has: no source name asks for it
            const std::size_t i = find(fs_.nameKey(mine));
            if (i == kNone) continue;
            if (theirs.empty()) {
                held_[t][i] = TargetAction::Link;
                continue;
            }
            const auto& theirSize = namesWereTheSource ? d.targetSize : d.sourceSize;
            const auto& mySize = namesWereTheSource ? d.sourceSize : d.targetSize;
            const bool otherSize = theirSize && mySize && *theirSize != *mySize;
            held_[t][i] = otherSize ? TargetAction::KeepOtherSize : TargetAction::Ask;
            if (otherSize || theirs != nameOf(i) || differenceAt != 0) {
                Detail detail{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(t), otherSize ? *theirSize : 0, 0, 0,
                              differenceAt};
                if (theirs != nameOf(i)) {
                    detail.nameAt = static_cast<std::uint32_t>(detailText_.size());
                    detail.nameLength = static_cast<std::uint32_t>(theirs.size());
                    detailText_ += theirs;
                }
                details_.push_back(detail);
            }
        }
    }

    // Whether target `t`'s listing was read whole.
    bool known(std::size_t t) const { return t < held_.size() && !held_[t].empty(); }
    // What the rule made of name `i` and target `t`'s listing (TargetAction::Link: the target
    // lacked it). A hint: anything but leaving a file alone asks the files again.
    TargetAction held(std::size_t t, std::size_t i) const { return held_[t][names_[i].owner]; }
    // The name as target `t` spells it (for a name it holds).
    std::string targetSpelling(std::size_t t, std::size_t i) const {
        if (const Detail* d = detail(t, i); d && d->nameLength != 0) return detailText_.substr(d->nameAt, d->nameLength);
        return std::string(nameOf(i));
    }
    // Where a name target `t` holds as another file stands among that target's differences.
    std::optional<std::size_t> differenceAt(std::size_t t, std::size_t i) const {
        const Detail* d = detail(t, i);
        if (!d || d->difference == 0) return std::nullopt;
        return d->difference - 1;
    }
    // The listed size of a name the listings showed of another size.
    std::uint64_t targetSize(std::size_t t, std::size_t i) const {
        const Detail* d = detail(t, i);
        return d ? d->size : 0;
    }

private:
    // Every field is set when an entry is added: blocks of these are not cleared beforehand.
    struct SourceName {
        std::uint64_t index;  // the listed file index, 0 when unknown
        std::uint32_t nameAt;  // the key follows the name where it differs
        std::uint32_t owner;  // the first entry of the same name key: two names Windows sees as one
        std::uint16_t nameLength, keyLength;  // key length 0: the key is the name itself
        bool isDirectory, isLink, hasIdentity;
        bool twin;
    };
    struct TargetCheck {
        std::uint64_t print = 0;
        std::size_t matched = 0;  // target names that are source names
        bool comparable = true;
        std::vector<Difference> differences;
        std::vector<std::string> folders;  // kept while comparable
        bool plainAsSource = true;
        bool holdsZtmp = false;
    };

    // A folder that differs in more than a few names is read again rather than remembered.
    void addDifference(TargetCheck& check, Difference difference) {
        if (!check.comparable) return;
        if (check.differences.size() >= 16 + names_.size() / 16) {
            check.comparable = false;
            check.differences = {};
            check.folders = {};
            return;
        }
        check.differences.push_back(std::move(difference));
    }
    static std::optional<std::uint64_t> sizeOf(const DirEntry& entry) {
        if (entry.identity && !entry.isDirectory && !entry.isLink) return entry.identity->size;
        return std::nullopt;
    }
    std::optional<std::uint64_t> sizeOf(std::size_t i) const {
        if (!keepSizes_ || names_[i].isDirectory || names_[i].isLink) return std::nullopt;
        return sizes_[i];
    }
    struct Detail {
        std::uint32_t owner, target;
        std::uint64_t size;
        std::uint32_t nameAt, nameLength;  // length 0: spelled as the source spells it
        std::uint32_t difference;  // its place in the target's differences + 1; 0: not one of them
    };

    FileIdentity identityOf(std::size_t i) const {
        const SourceName& n = names_[i];
        FileIdentity id;
        id.index = n.index;
        id.size = keepSizes_ ? sizes_[i] : 0;
        id.isDirectory = n.isDirectory;
        id.isLink = n.isLink;
        return id;
    }
    // As the source's listing told it.
    NameFacts factsOf(std::size_t i) const {
        const SourceName& n = names_[i];
        if (n.hasIdentity) return NameFacts::of(identityOf(i));
        NameFacts facts;
        facts.kind = n.isLink ? NameFacts::Kind::Link : n.isDirectory ? NameFacts::Kind::Folder : NameFacts::Kind::File;
        facts.index = n.index;
        return facts;
    }

    static std::uint64_t mix(std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
    static std::uint64_t entryPrint(std::string_view key, bool isDirectory, bool isLink, std::uint64_t index) {
        const std::uint64_t kind = (isDirectory ? 1u : 0u) | (isLink ? 2u : 0u);
        return mix(std::hash<std::string_view>{}(key) ^ mix(index * 4 + kind));
    }

    void addSource(const DirEntry& entry) {
        SourceName n;
        n.owner = 0;
        n.index = entry.identity ? entry.identity->index : entry.listedIndex;
        n.hasIdentity = entry.identity.has_value();
        if (entry.identity && !keepSizes_) {
            // Sizes are kept only where the listings tell them (Windows).
            keepSizes_ = true;
            while (sizes_.size() < names_.size()) sizes_.push_back(0);
        }
        if (keepSizes_) sizes_.push_back(entry.identity ? entry.identity->size : 0);
        n.isDirectory = entry.isDirectory;
        n.isLink = entry.isLink;
        n.twin = false;
        const std::string key = fs_.nameKey(entry.name);
        n.nameLength = static_cast<std::uint16_t>(entry.name.size());
        n.keyLength = 0;
        if (key == entry.name) {
            n.nameAt = text_.add(entry.name);
        } else {
            n.keyLength = static_cast<std::uint16_t>(key.size());
            n.nameAt = text_.add(entry.name + key);
        }
        sourcePrint_ += entryPrint(key, n.isDirectory, n.isLink, n.index);
        const bool safe = isSafeName(entry.name) && fs_.canHoldName(entry.name);
        allSafe_ = allSafe_ && safe;
        plain_ = plain_ && !entry.isLink && safe && !isReservedName(entry.name);
        holdsZtmp_ = holdsZtmp_ || (!entry.isDirectory && endsWithZtmp(entry.name));
        names_.push_back(n);
    }

    void indexNames() {
        std::size_t slots = 16;
        while (slots < names_.size() + names_.size() / 2) slots *= 2;
        slots_.assign(slots, 0);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::size_t same = insert(i);
            names_[i].owner = static_cast<std::uint32_t>(same);
            plain_ = plain_ && same == i;
            if (same != i) names_[i].twin = names_[same].twin = true;
        }
    }

    std::string_view nameOf(std::size_t i) const { return text_.at(names_[i].nameAt, names_[i].nameLength); }

    std::string_view keyOf(std::size_t i) const {
        const SourceName& n = names_[i];
        if (n.keyLength == 0) return nameOf(i);
        return text_.at(n.nameAt + n.nameLength, n.keyLength);
    }

    // The first entry of the same key, or `i` itself when it is the first.
    std::size_t insert(std::size_t i) {
        const std::string_view key = keyOf(i);
        for (std::size_t s = std::hash<std::string_view>{}(key) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s] == 0) {
                slots_[s] = static_cast<std::uint32_t>(i + 1);
                return i;
            }
            if (keyOf(slots_[s] - 1) == key) return slots_[s] - 1;
        }
    }

    std::size_t find(std::string_view key) const {
        if (names_.empty()) return kNone;
        for (std::size_t s = std::hash<std::string_view>{}(key) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s] == 0) return kNone;
            if (keyOf(slots_[s] - 1) == key) return slots_[s] - 1;
        }
    }

    const Detail* detail(std::size_t t, std::size_t i) const {
        const std::uint32_t owner = names_[i].owner;
        auto it = std::lower_bound(details_.begin(), details_.end(), std::pair{owner, t},
                                   [](const Detail& d, const std::pair<std::uint32_t, std::size_t>& k) {
                                       return d.owner != k.first ? d.owner < k.first : d.target < k.second;
                                   });
        return it != details_.end() && it->owner == owner && it->target == t ? &*it : nullptr;
    }

    const GameFolders& fs_;
    BlockList<SourceName> names_;
    BlockList<std::uint64_t> sizes_;     // by entry, once any entry had its identity listed
    bool keepSizes_ = false;
    TextBlocks text_;                    // every name, and its key where that differs
    std::vector<std::uint32_t> slots_;   // by key hash: entry + 1, or 0 for free
    std::vector<std::vector<TargetAction>> held_;  // per target, by source entry; empty when not known
    std::vector<Detail> details_;
    std::string detailText_;
    std::vector<TargetCheck> checks_;  // per target
    std::uint64_t sourcePrint_ = 0;
    bool plain_ = true;
    bool allSafe_ = true;
    bool holdsZtmp_ = false;
    bool recalled_ = false;
};

}  // namespace linker
}  // namespace tandemir
