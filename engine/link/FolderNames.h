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

    void readSource(DirListing& listing);

    // Only the names given, the rest of the folder being known to need nothing: its print and what
    // the walk remembers of it are then not known, and nothing is remembered from it.
    void recall(const std::vector<DirEntry>& entries);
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
    void entryAt(std::size_t i, DirEntry& entry) const;

    // Target `t`'s listing, entry by entry; `complete` false once it cannot tell a file's identity,
    // and then nothing of it is known.
    void startTarget(std::size_t t) {
        held_[t].assign(names_.size(), TargetAction::Link);
        checks_[t] = {};
    }
    void noteTarget(std::size_t t, const DirEntry& entry);
    // A name in the reserved form, which the walk does not note: taken as a source, the folder
    // would show it.
    void noteTargetReserved(std::size_t t) { checks_[t].plainAsSource = false; }
    void forgetTarget(std::size_t t);
    // Once every target is read: details are found by source name.
    void finishTargets();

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
    void assume(std::size_t t, const InStepRecord& seen, bool namesWereTheSource);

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
    std::optional<std::size_t> differenceAt(std::size_t t, std::size_t i) const;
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
        // The first entry of the same name key: two names Windows sees as one. Until the keys are
        // indexed, the key's hash, so that each key is hashed once.
        std::uint32_t owner;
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
    void addDifference(TargetCheck& check, Difference difference);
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

    FileIdentity identityOf(std::size_t i) const;
    // As the source's listing told it.
    NameFacts factsOf(std::size_t i) const;

    static std::uint64_t mix(std::uint64_t x);
    // A folder counts by its name alone: two games' folders of one place are never one folder, and
    // what lies inside is compared where the walk enters it. Two source folders holding the same
    // files and subfolders thus print alike, and a target found in step with one is in step with
    // the other.
    static std::uint64_t entryPrint(std::size_t keyHash, bool isDirectory, bool isLink, std::uint64_t index) {
        const std::uint64_t kind = (isDirectory ? 1u : 0u) | (isLink ? 2u : 0u);
        if (isDirectory && !isLink) index = 0;
        return mix(keyHash ^ mix(index * 4 + kind));
    }
    // Each name's key is hashed once: for the print and for the table of keys alike.
    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void addSource(const DirEntry& entry);

    void indexNames();

    std::string_view nameOf(std::size_t i) const { return text_.at(names_[i].nameAt, names_[i].nameLength); }

    std::string_view keyOf(std::size_t i) const;

    // The first entry of the same key, or `i` itself when it is the first.
    std::size_t insert(std::size_t i, std::size_t keyHash);

    std::size_t find(std::string_view key) const { return find(key, hashOf(key)); }
    std::size_t find(std::string_view key, std::size_t keyHash) const;

    const Detail* detail(std::size_t t, std::size_t i) const;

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
