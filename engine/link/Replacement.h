#pragma once
// Putting a new file in the place of a checked one, and taking names away, written once over the
// primitives of any side (engine/fs/GameFolders.h). A run replaces a separate same-sized copy by a
// further name of the source's file; a game made independent puts a private copy in the place of a
// shared name. Neither ever deletes the old file first, and neither removes a name without proof,
// asked at that moment through a hold of the file, that what it holds is what the act made or checked.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"

namespace tandemir {

// What a name must still hold to be removed. TheFile: the file of that volume and index, with the
// time of its last write it had (held from the look to the removal, so no file made since can pass
// for it). Unchanged: that file, and not
// written to since it was made (the same size and the same time of its last write): a copy or link
// of the act's own that stood under a player's name, even for a moment, may have been written to
// through that name, and then it is the player's.
enum class Proof { TheFile, Unchanged };
bool meetsProof(const std::optional<FileIdentity>& now, const FileIdentity& expected, Proof proof);

// Whether `now` is still the very file `checked`: a plain file of the same volume, index and size,
// and the same time of its last write where both looks tell it.
bool isTheCheckedFile(const std::optional<FileIdentity>& now, const FileIdentity& checked);

// Removes the name `path` only while it is still a name of the file `expected` (a plain file, the
// same volume and index, and with Proof::Unchanged not written to since): otherwise, or where it is
// gone, nothing is removed. A file found under the name at the very moment of the removal goes back
// under it, or, where the name was taken again meanwhile, stays under `keptAside` (a failure).
enum class Removal { Removed, Gone, NotTheFile, Failed };
Removal removeIfStill(GameFolders& fs, const Path& path, const FileIdentity& expected, FsStatus* why = nullptr,
                      Proof proof = Proof::TheFile, Path* keptAside = nullptr);

// Names an act made and could not take away when it ended (a scanner may hold a new file for a
// moment): each gets one more try when the work is done, on the same proof, and only one that stays
// is told, as a failure.
class NamesLeft {
public:
    // Removes `path` while it holds `holds`; where that fails, holds the name for later.
    void remove(GameFolders& fs, const Path& path, const FileIdentity& holds, Proof proof = Proof::TheFile);
    // The same for a name the caller has just seen hold `holds` through `held`: that look is the proof,
    // and the removal goes through the same hold.
    void removeSeen(GameFolders& fs, std::unique_ptr<HeldFile> held, const FileIdentity& holds);
    void add(const Path& path, const FileIdentity& holds, const FsStatus& why, Proof proof = Proof::TheFile);
    // Tries each once more now, telling nothing; what stays is still held.
    void tryNow(GameFolders& fs);
    // Tries each once more, and tells what stays; also every file this act found under a name it was
    // taking away and could not give back.
    void retry(GameFolders& fs, LinkObserver& observer);
    // A file not the act's own, left under `path` where the act found it: told at the end.
    void keptAside(const Path& path, const FsStatus& why) { aside_.push_back({path, {}, why, Proof::TheFile}); }

private:
    struct Left {
        Path path;
        FileIdentity holds;
        FsStatus why;
        Proof proof;
    };
    // Removal: Failed only when the name should go and could not; what was kept aside is noted.
    Removal removeNoting(GameFolders& fs, Left& name);
    void onceMore(GameFolders& fs, Left name);

    std::vector<Left> left_;
    std::vector<Left> aside_;
};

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
    // A file that is not ours, or no longer only ours, that could not go back under its name: left
    // under this name, told.
    Path keptAside = {};
    // `from` still names the file placed under it, unchanged as far as the act saw: the caller takes
    // it away, on the proof that it is still unchanged since made.
    bool fromStands = false;
};

// Puts the file at `from` (as `placed` identifies it just after it was made) in place of the file at
// `to` only while `to` is still the very file `checked`: a file saved or renamed under its name since
// the check, or one written to another size, is never destroyed, and whatever comes out of the act is
// looked at, through a hold, before anything is removed. Where the volume can exchange two names the
// name holds a file at every instant; where it cannot, the checked file has a second name beside it
// (the keeper) while its own name stands empty, so a run killed midway leaves only names the next run
// can prove to be its own. Fails, as Windows does, where `to` is read-only.
CheckedReplacement replaceChecked(GameFolders& fs, const Path& from, const FileIdentity& placed, const Path& to,
                                  const FileIdentity& checked, NamesLeft& left);

// Deletes a name a walk may delete (a .ztmp file, a leftover of its own) while it is still the file
// `identity` just asked, clearing a read-only mark Windows would refuse it for, and putting the mark
// back where the deletion still fails. Failures are told; true once the name is gone.
bool removeClearingReadOnly(GameFolders& fs, const Path& path, const FileIdentity& identity, LinkObserver& observer);

// Makes `newPath` a further name of the held `source` through `gate`. Where the side may have made it
// of whatever the source's name held at that instant, the new name is looked at: a name made of
// another file is taken away again where that file has a name besides it, and the source counts as
// changed. `made`: what the new name holds, where it was looked at.
enum class SourceLink { Linked, SourceChanged, Failed };
SourceLink linkFromHeld(GameFolders& fs, LinkGate& gate, NamesLeft& left, HeldFile& source, const FileIdentity& sourceSeen,
                        const Path& newPath, FsStatus& why, std::optional<FileIdentity>* made = nullptr);

struct ReplacementTarget {
    Path folder;        // where the new name is made
    Path file;          // the target's own path in that folder
    FileIdentity seen;  // as it was decided on (and, with the guard, compared)
};

// A run's replacement of a separate same-sized copy by a further name of the source's file, held
// since it was asked (`source`, `sourceSeen` its look then): the new name is that very file, of the
// size decided on, or nothing is replaced. A read-only mark this clears is cleared there too.
void replaceWithLink(GameFolders& fs, LinkGate& gate, LinkObserver& observer, NamesLeft& left, HeldFile& source,
                     FileIdentity& sourceSeen, const ReplacementTarget& target);

}  // namespace tandemir
