#pragma once
// The one rule for what a source's name asks of the same name in a target folder. It reads what is
// known of both, whether a listing told it (a hint) or the file was just asked (a fact): where the
// answer needs more than is known, it says to ask.
#include <cstdint>
#include <optional>

#include "engine/fs/FileSystem.h"

namespace tandemir {

// What is known of one name.
struct NameFacts {
    enum class Kind : std::uint8_t { Absent, File, Folder, Link };
    Kind kind = Kind::Absent;
    std::uint64_t volume = 0;  // 0: not told (a POSIX listing tells only the index)
    std::uint64_t index = 0;   // 0: not told
    std::optional<std::uint64_t> size;

    static NameFacts of(const FileIdentity& identity);
    // As a listing entry tells it: identity in bulk, a bare index, or only the kind.
    static NameFacts listed(const DirEntry& entry);
};

enum class TargetAction : std::uint8_t {
    Link,            // the target lacks the name: it becomes a further name of the source's file
    Replace,         // a separate plain file of the same size: replaced by such a name
    KeepOtherSize,   // a plain file of another size: left alone
    AlreadyOneFile,  // already a name of the source's file (for a source folder: a folder there)
    NotAFile,        // a folder where the source has a file, or a file where it has a folder
    Skip,            // a symbolic link, junction or other reparse point: never followed or replaced
    Ask,             // what is known does not decide: ask the file itself
    // Never the rule's answer: one listing held two names that are one name where letter case does
    // not count (a folder made on Linux or in a case-sensitive NTFS folder). Which of the two an
    // act would reach is not known, so neither is touched.
    Ambiguous,
};

// For a source that is a plain file or a folder; a source that is a link is never walked.
TargetAction decideTarget(const NameFacts& source, const NameFacts& target);

}  // namespace tandemir
