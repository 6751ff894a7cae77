/*
 * Holds the names of one source folder in compact form and works out, for each target folder, what
 * every one of those names needs there. The source is read and indexed first; then each target is
 * either compared entry by entry or filled in from an earlier record, and the details are sorted
 * before anything looks them up. Names are matched by their key, and a name's index ties together
 * its action, size and details. Beside the actions, each target gathers a print and a short list
 * of differences, kept only while the target stays comparable.
 */
#include "engine/link/FolderNames.h"

namespace tandemir {
namespace linker {

void FolderNames::readSource(DirListing& listing) {
    DirEntry entry;
    while (listing.next(entry)) addSource(entry);
    indexNames();
}

// Takes the same way in as a fresh listing, so index, print and flags come out alike; only
// `recalled_` tells the two apart.
void FolderNames::recall(const std::vector<DirEntry>& entries) {
    for (const DirEntry& entry : entries) addSource(entry);
    indexNames();
    recalled_ = true;
}

// Turns a stored name back into a listing entry. The caller may reuse one entry for many names, so
// the identity and listed index of the previous one are cleared first.
void FolderNames::entryAt(std::size_t i, DirEntry& entry) const {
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

void FolderNames::noteTarget(std::size_t t, const DirEntry& entry) {
    TargetCheck& check = checks_[t];
    // forgetTarget leaves this list empty: later entries of such a target are not matched, and it
    // stays not comparable.
    if (held_[t].empty()) {
        check.comparable = false;
        return;
    }
    const std::string key = fs_.nameKey(entry.name);
    const std::size_t keyHash = hashOf(key);
    const std::uint64_t index = entry.identity ? entry.identity->index : entry.listedIndex;
    // The print is a sum, so the order in which a listing gives its entries does not change it.
    check.print += entryPrint(keyHash, entry.isDirectory, entry.isLink, index);
    if (entry.isDirectory && !entry.isLink) {
        if (check.comparable) check.folders.push_back(entry.name);
    } else {
        check.holdsZtmp = check.holdsZtmp || (!entry.isLink && endsWithZtmp(entry.name));
    }
    check.plainAsSource = check.plainAsSource && !entry.isLink && isSafeName(entry.name) && fs_.canHoldName(entry.name);
    const std::size_t i = find(key, keyHash);
    if (i == kNone) {
        addDifference(check, {entry.name, {}, sizeOf(entry), std::nullopt});
        return;
    }
    // Link means that no target name has met this source name yet. Anything else means a second
    // target name with the same key, such as "A.bsp" after "a.bsp" where letter case does not
    // count, and neither can be chosen.
    if (held_[t][i] != TargetAction::Link) {
        held_[t][i] = TargetAction::Ambiguous;
        check.comparable = false;
        return;
    }
    ++check.matched;
    const SourceName& source = names_[i];
    // Where both listings told sizes, a size that differs needs no act.
    const TargetAction action = decideTarget(factsOf(i), NameFacts::listed(entry));
    // Reading the size relies on KeepOtherSize being decided only where the listing gave an
    // identity.
    const std::uint64_t size = action == TargetAction::KeepOtherSize ? entry.identity->size : 0;
    held_[t][i] = action;
    const bool targetFolder = entry.isDirectory && !entry.isLink;
    const bool sameFile = action == TargetAction::AlreadyOneFile && !targetFolder;
    const bool spelledOtherwise = nameOf(i) != entry.name;
    std::uint32_t differenceAt = 0;
    if (!source.isDirectory && (action == TargetAction::Ask || action == TargetAction::Replace ||
                                action == TargetAction::KeepOtherSize)) {
        addDifference(check, {entry.name, std::string(nameOf(i)), sizeOf(entry), sizeOf(i)});
        // Counted from 1, so that 0 can mean no difference. The flag is asked again because
        // addDifference may just have dropped the whole list.
        if (check.comparable) differenceAt = static_cast<std::uint32_t>(check.differences.size());
    } else if (spelledOtherwise || action == TargetAction::Skip || targetFolder != source.isDirectory) {
        // The list of differences has no way to express another spelling of a matching entry, a
        // link or a folder against a file, so the target stops being comparable.
        check.comparable = false;
    }
    // A detail is stored only for what the action alone does not tell, which keeps the list short.
    // A name that is already the same file needs none, even when spelled otherwise.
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

// Also removes the target's details, so that no lookup finds a spelling or size from before.
void FolderNames::forgetTarget(std::size_t t) {
    held_[t] = {};
    checks_[t] = {};
    checks_[t].comparable = false;
    std::erase_if(details_, [t](const Detail& d) { return d.target == t; });
}

// detail() searches by halves in this order, so this must run after the last noteTarget or assume
// and before the first lookup.
void FolderNames::finishTargets() {
    std::sort(details_.begin(), details_.end(), [](const Detail& a, const Detail& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.target < b.target;
    });
}

// Fills in a target from a record instead of a listing: every name starts as already one file,
// then the recorded differences correct it. When these names were the record's target side, the
// two sides swap roles, and the target is not comparable.
void FolderNames::assume(std::size_t t, const InStepRecord& seen, bool namesWereTheSource) {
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
        // Sizes of 100 and 200 mean KeepOtherSize, with the other side's size in the detail. If
        // either size is unknown or both are equal, the files themselves must still be asked.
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

std::optional<std::size_t> FolderNames::differenceAt(std::size_t t, std::size_t i) const {
    const Detail* d = detail(t, i);
    // Turns the stored position, counted from 1, back into an index into the target's differences;
    // it has a meaning only while that list is kept.
    if (!d || d->difference == 0) return std::nullopt;
    return d->difference - 1;
}

void FolderNames::addDifference(TargetCheck& check, Difference difference) {
    if (!check.comparable) return;
    // The limit grows with the folder: 320 names allow 16 + 20 = 36 differences, and the next one
    // drops the list for good. The actions in `held_` are not affected.
    if (check.differences.size() >= 16 + names_.size() / 16) {
        check.comparable = false;
        check.differences = {};
        check.folders = {};
        return;
    }
    check.differences.push_back(std::move(difference));
}

FileIdentity FolderNames::identityOf(std::size_t i) const {
    const SourceName& n = names_[i];
    FileIdentity id;
    id.index = n.index;
    id.size = keepSizes_ ? sizes_[i] : 0;
    id.isDirectory = n.isDirectory;
    id.isLink = n.isLink;
    return id;
}

NameFacts FolderNames::factsOf(std::size_t i) const {
    const SourceName& n = names_[i];
    if (n.hasIdentity) return NameFacts::of(identityOf(i));
    // Without an identity there is no size to give, so only kind and index are filled in. A link
    // is tested first, because a link to a folder may be marked as both.
    NameFacts facts;
    facts.kind = n.isLink ? NameFacts::Kind::Link : n.isDirectory ? NameFacts::Kind::Folder : NameFacts::Kind::File;
    facts.index = n.index;
    return facts;
}

// Each step can be undone (a shift folded in by xor, a product with an odd number), so different
// inputs never give the same result.
std::uint64_t FolderNames::mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

void FolderNames::addSource(const DirEntry& entry) {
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
    // The key is stored behind the name only where it differs; a key length of 0 means the name is
    // its own key.
    if (key == entry.name) {
        n.nameAt = text_.add(entry.name);
    } else {
        n.keyLength = static_cast<std::uint16_t>(key.size());
        n.nameAt = text_.add(entry.name + key);
    }
    const std::size_t keyHash = hashOf(key);
    // Holds the key's hash only until indexNames replaces it with the index of the first name that
    // has this key.
    n.owner = static_cast<std::uint32_t>(keyHash);
    sourcePrint_ += entryPrint(keyHash, n.isDirectory, n.isLink, n.index);
    const bool safe = isSafeName(entry.name) && fs_.canHoldName(entry.name);
    allSafe_ = allSafe_ && safe;
    plain_ = plain_ && !entry.isLink && safe && !isReservedName(entry.name);
    holdsZtmp_ = holdsZtmp_ || (!entry.isDirectory && endsWithZtmp(entry.name));
    names_.push_back(n);
}

void FolderNames::indexNames() {
    // Room for at least one and a half times the names, in a power of two so that a mask can
    // replace division: 100 names need 150 and get 256. Some slots thus stay empty, which is what
    // ends a search.
    std::size_t slots = 16;
    while (slots < names_.size() + names_.size() / 2) slots *= 2;
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::size_t same = insert(i, names_[i].owner);
        names_[i].owner = static_cast<std::uint32_t>(same);
        plain_ = plain_ && same == i;
        // Both names are marked, the first one too, since it was not known to have a twin when it
        // was inserted.
        if (same != i) names_[i].twin = names_[same].twin = true;
    }
}

std::string_view FolderNames::keyOf(std::size_t i) const {
    const SourceName& n = names_[i];
    if (n.keyLength == 0) return nameOf(i);
    return text_.at(n.nameAt + n.nameLength, n.keyLength);
}

// Slots hold index + 1, with 0 for empty. Names go in by rising index, so the one returned for a
// repeated key is the lowest.
std::size_t FolderNames::insert(std::size_t i, std::size_t keyHash) {
    const std::string_view key = keyOf(i);
    for (std::size_t s = keyHash & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
        if (slots_[s] == 0) {
            slots_[s] = static_cast<std::uint32_t>(i + 1);
            return i;
        }
        if (keyOf(slots_[s] - 1) == key) return slots_[s] - 1;
    }
}

std::size_t FolderNames::find(std::string_view key, std::size_t keyHash) const {
    if (names_.empty()) return kNone;
    for (std::size_t s = keyHash & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
        if (slots_[s] == 0) return kNone;
        if (keyOf(slots_[s] - 1) == key) return slots_[s] - 1;
    }
}

const FolderNames::Detail* FolderNames::detail(std::size_t t, std::size_t i) const {
    // Details are filed under the first name with a given key, so twins find the same one.
    const std::uint32_t owner = names_[i].owner;
    auto it = std::lower_bound(details_.begin(), details_.end(), std::pair{owner, t},
                               [](const Detail& d, const std::pair<std::uint32_t, std::size_t>& k) {
                                   return d.owner != k.first ? d.owner < k.first : d.target < k.second;
                               });
    return it != details_.end() && it->owner == owner && it->target == t ? &*it : nullptr;
}

}  // namespace linker
}  // namespace tandemir
