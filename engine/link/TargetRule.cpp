#include "engine/link/TargetRule.h"

namespace tandemir {

NameFacts NameFacts::of(const FileIdentity& identity) {
    NameFacts facts;
    facts.kind = identity.isLink ? Kind::Link : identity.isDirectory ? Kind::Folder : Kind::File;
    facts.volume = identity.volume;
    facts.index = identity.index;
    if (facts.kind == Kind::File) facts.size = identity.size;
    return facts;
}

NameFacts NameFacts::listed(const DirEntry& entry) {
    if (entry.identity) return of(*entry.identity);
    NameFacts facts;
    facts.kind = entry.isLink ? Kind::Link : entry.isDirectory ? Kind::Folder : Kind::File;
    facts.index = entry.listedIndex;
    return facts;
}

namespace {

// One file however many names: the same index on the same volume. A listing that tells no volume is
// of a folder of the run, and every folder of a run lies on one volume.
bool sameFile(const NameFacts& a, const NameFacts& b) {
    if (a.index == 0 || a.index != b.index) return false;
    return a.volume == 0 || b.volume == 0 || a.volume == b.volume;
}

}  // namespace

TargetAction decideTarget(const NameFacts& source, const NameFacts& target) {
    using Kind = NameFacts::Kind;
    if (source.kind == Kind::Link || target.kind == Kind::Link) return TargetAction::Skip;
    if (target.kind == Kind::Absent) return TargetAction::Link;
    if (source.kind == Kind::Folder || target.kind == Kind::Folder) {
        return source.kind == target.kind ? TargetAction::AlreadyOneFile : TargetAction::NotAFile;
    }
    if (source.kind == Kind::Absent) return TargetAction::Ask;
    if (sameFile(source, target)) return TargetAction::AlreadyOneFile;
    // Only two known indexes tell two files apart; one that is not known may be the same file.
    if (!source.size || !target.size || source.index == 0 || target.index == 0) {
        if (source.size && target.size && *source.size != *target.size) return TargetAction::KeepOtherSize;
        return TargetAction::Ask;
    }
    return *source.size == *target.size ? TargetAction::Replace : TargetAction::KeepOtherSize;
}

}  // namespace tandemir
