#pragma once
// What the links save: the resource files of some game folders measured from listings and file
// identities alone, no file read, in memory that does not grow with the number of files.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/MarkedFolders.h"
#include "engine/link/WorkFeedback.h"

namespace tandemir {

struct FolderSpace {
    Path folder;
    std::uint64_t sharedFiles = 0;  // names whose file has another name as well
    std::uint64_t sharedBytes = 0;
    std::uint64_t ownFiles = 0;     // names that are their file's only name
    std::uint64_t ownBytes = 0;
};

struct SpaceReport {
    std::uint64_t apparentBytes = 0;  // every name at its file's full size
    std::uint64_t diskBytes = 0;      // every file once
    std::uint64_t savedBytes() const { return apparentBytes - diskBytes; }
    std::vector<FolderSpace> folders;
};

// Counts each file once without remembering files: every name adds its file's size divided by the
// file's number of names. The whole parts add up at once; the remainders are kept per number of
// names, each below it, and added at the end as fractions over their common denominator, so the
// total is the whole bytes of the exact sum of every name's share: exact once every name is counted,
// and exact too where some names of a file lie outside the folders counted. NTFS allows 1024 names
// per file: the table stays small.
class OnceCounter {
public:
    void addName(std::uint64_t size, std::uint32_t names);
    std::uint64_t total() const;

private:
    std::uint64_t whole_ = 0;
    std::map<std::uint32_t, std::uint64_t> remainders_;
};

struct SpaceReportResult {
    SyncOutcome outcome = SyncOutcome::Refused;
    std::string message;  // the refusal
    SpaceReport report;
    RunCounts counts;  // names skipped, failures
};

// `folders`: one to nine game folders, in the order given, with the slots a refusal names them by
// (numbered(...) for a plain list). A file with names outside these folders' resource places counts
// toward diskBytes by the share of its names that lie inside.
SpaceReportResult reportSpace(std::vector<MarkedFolder> folders, FileSystem& fs, SyncProgress& progress,
                              LinkObserver& observer);

}  // namespace tandemir
