#pragma once
// A listing that reads one matching entry ahead, shared by the sides.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/fs/FileSystem.h"

namespace tandemir {

// A listing that reads one matching entry ahead, so that opening it can tell whether the mask
// matched anything. A side supplies `fetch`, and `askEntry` where its entries carry a bare index.
//
// A directory entry's index is trusted only once one real query shows that the file system fills
// it in honestly: some FUSE file systems give every entry one dummy number, and then every name
// would look like one file. Where it does not, each entry is asked about instead.
enum class IndexTrust { Unchecked, Trusted, Distrusted };

class ReadAheadListing : public DirListing {
public:
    // `checkIndexes`: this side's entries carry bare indexes and `askEntry` can confirm them, each
    // listing for itself.
    explicit ReadAheadListing(bool checkIndexes = false)
        : own_(checkIndexes ? IndexTrust::Unchecked : IndexTrust::Trusted), trust_(own_) {}
    // What one query found holds for every folder of the same file system (a mount): `shared` is
    // that file system's, learnt by whichever listing asks first.
    explicit ReadAheadListing(IndexTrust& shared) : own_(IndexTrust::Unchecked), trust_(shared) {}

    // Reads the first entry. False when the listing does not count as open: nothing matched and
    // the mask does not match "." (which every folder holds).
    bool prime(std::string_view mask) {
        havePending_ = fetchChecked(pending_);
        return havePending_ || maskMatches(mask, ".");
    }

    bool next(DirEntry& entry) final {
        if (!havePending_) return false;
        entry = std::move(pending_);
        havePending_ = fetchChecked(pending_);
        return true;
    }

protected:
    virtual bool fetch(DirEntry& entry) = 0;  // false once exhausted
    // The entry of this name as the file system itself tells it, without following a link.
    virtual std::optional<FileIdentity> askEntry(const std::string& name) {
        (void)name;
        return std::nullopt;
    }

private:
    bool fetchChecked(DirEntry& entry) {
        if (!fetch(entry)) return false;
        if (entry.identity || entry.listedIndex == 0 || entry.isLink) return true;
        if (trust_ == IndexTrust::Unchecked) {
            auto asked = askEntry(entry.name);
            // Gone since it was listed: nothing learnt, the next entry asks again.
            if (asked) trust_ = asked->index == entry.listedIndex ? IndexTrust::Trusted : IndexTrust::Distrusted;
            if (trust_ != IndexTrust::Trusted) replaceIndex(entry, std::move(asked));
            return true;
        }
        if (trust_ == IndexTrust::Distrusted) replaceIndex(entry, askEntry(entry.name));
        return true;
    }

    static void replaceIndex(DirEntry& entry, std::optional<FileIdentity> asked) {
        entry.listedIndex = 0;
        if (!asked) return;  // gone since it was listed: the walk meets a missing name
        entry.isDirectory = asked->isDirectory;
        entry.isLink = asked->isLink;
        entry.identity = std::move(asked);
    }

    DirEntry pending_;
    bool havePending_ = false;
    IndexTrust own_;
    IndexTrust& trust_;
};

}  // namespace tandemir
