#pragma once
// Replaces a separate same-sized copy by a further name of the source's file without ever deleting
// the copy first: the new name is made under a temporary name beside the target and renamed over it
// in one step, so a failed link or a killed process leaves the target's own data in place.
#include <string>

#include "engine/fs/FileSystem.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"

namespace tandemir {

// A temporary name this run made: removed when the scope ends unless it was renamed away, so no
// path out of a replacement can leave it behind by forgetting.
class TemporaryName {
public:
    TemporaryName(FileSystem& fs, LinkObserver& observer) : fs_(fs), observer_(observer) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() { remove(); }

    // Takes a fresh name in `folder`; the one held before must be gone.
    const Path& fresh(const Path& folder);
    const Path& path() const { return path_; }
    bool held() const { return !path_.empty(); }
    // Tries to remove the name, telling nothing; it stays held when that fails.
    bool tryRemove();
    // Removes the name, telling a failure.
    void remove();
    // The name is gone by other means (renamed over the target).
    void release() { path_.clear(); }

private:
    FileSystem& fs_;
    LinkObserver& observer_;
    Path path_;
};

struct ReplacementTarget {
    Path folder;  // where the temporary name is made
    Path file;    // the target's own path in that folder
    FileIdentity seen;  // as it was decided on (and, with the guard, compared)
};

// `source` is the source file as asked; a read-only bit this clears is cleared there too.
// `sourceMustBeSeen`: the new name must be a name of that very file (the content guard compared it).
void replaceWithLink(FileSystem& fs, LinkGate& gate, LinkObserver& observer, FileIdentity& source,
                     const Path& sourceFile, const ReplacementTarget& target, bool sourceMustBeSeen);

}  // namespace tandemir
