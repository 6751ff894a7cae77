#pragma once
// Putting a new file in the place of a checked one, and taking names away, written once over the
// primitives of any side (engine/fs/GameFolders.h). A run replaces a separate same-sized copy by a
// further name of the source's file; a game made independent puts a private copy in the place of a
// shared name. Neither ever deletes the old file first, and neither removes a name without proof,
// asked at that moment, that what it holds is what the act made or checked.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"

namespace tandemir {

// Names an act made and could not take away when it ended (a scanner may hold a new file for a
// moment): each gets one more try when the work is done, on the same proof, and only one that stays
// is told, as a failure.
class NamesLeft {
public:
    // Removes `path` while it holds `holds`; where that fails, holds the name for later.
    void remove(GameFolders& fs, const Path& path, const FileIdentity& holds);
    // The same for a name the caller has just seen hold `holds` through `held`: that look is the proof.
    void removeSeen(GameFolders& fs, std::unique_ptr<HeldFile> held, const FileIdentity& holds);
    void add(const Path& path, const FileIdentity& holds, const FsStatus& why);
    // Tries each once more now, telling nothing; what stays is still held.
    void tryNow(GameFolders& fs);
    void retry(GameFolders& fs, LinkObserver& observer);

private:
    void onceMore(GameFolders& fs, const Path& path, const FileIdentity& holds, FsStatus& why);

    struct Left {
        Path path;
        FileIdentity holds;
        FsStatus why;
    };
    std::vector<Left> left_;
};

// Removes the name `path` only while it is still a name of the file `expected` (a plain file, the
// same volume and index): otherwise, or where it is gone, nothing is removed.
enum class Removal { Removed, Gone, NotTheFile, Failed };
Removal removeIfStill(GameFolders& fs, const Path& path, const FileIdentity& expected, FsStatus* why = nullptr);

// Whether `now` is still the very file `checked`: a plain file of the same volume, index and size.
bool isTheCheckedFile(const std::optional<FileIdentity>& now, const FileIdentity& checked);

// What became of replaceChecked.
struct CheckedReplacement {
    enum class Result {
        Replaced,    // `to` names the file of `from` now; the checked file's name is gone
        NotChecked,  // `to` was no longer the checked file (or was gone): left as it is
        Failed,      // `status` says why; the checked file is where it was
    };
    Result result = Result::Failed;
    FsStatus status = {};
    // Names the checked file had before it was replaced (0: cannot tell): 1 means its space is freed.
    std::uint32_t linkCount = 0;
    // A file that is not ours and could not go back under its name: left under this name, told.
    Path keptAside = {};
    // `from` still names the file placed under it (the caller takes it away).
    bool fromStands = false;
};

// Puts the file at `from` (as `placed` identifies it) in place of the file at `to` only while `to`
// is still the very file `checked`: a file saved or renamed under its name since the check, or one
// written to another size, is never destroyed, and whatever comes out of the act is looked at, under
// a name nobody else uses, before anything is removed. Where the volume cannot exchange two names,
// the checked file has a second name beside it (the keeper) while its own name stands empty: a run
// killed midway leaves only names the next run can prove to be its own. Fails, as Windows does,
// where `to` is read-only.
CheckedReplacement replaceChecked(GameFolders& fs, const Path& from, const FileIdentity& placed, const Path& to,
                                  const FileIdentity& checked, NamesLeft& left);

// Deletes a name a walk may delete (a .ztmp file, a leftover of its own) while it is still the file
// `identity` just asked, clearing a read-only mark Windows would refuse it for, and putting the mark
// back where the deletion still fails. Failures are told; true once the name is gone.
bool removeClearingReadOnly(GameFolders& fs, const Path& path, const FileIdentity& identity, LinkObserver& observer);

struct ReplacementTarget {
    Path folder;        // where the new name is made
    Path file;          // the target's own path in that folder
    FileIdentity seen;  // as it was decided on (and, with the guard, compared)
};

// A run's replacement of a separate same-sized copy by a further name of the source's file.
// `source` is the source file as asked; a read-only mark this clears is cleared there too.
// `sourceMustBeSeen`: the new name must be a name of that very file (the content guard compared it).
void replaceWithLink(GameFolders& fs, LinkGate& gate, LinkObserver& observer, NamesLeft& left, FileIdentity& source,
                     const Path& sourceFile, const ReplacementTarget& target, bool sourceMustBeSeen);

}  // namespace tandemir
