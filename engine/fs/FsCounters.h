#pragma once
// Operation counts of the platform file systems, process-wide, for the benchmark and the
// command-line tool to print per file name. Both the Win32 and the POSIX side add to them; the
// in-memory side does not. Relaxed atomics: they are tallies, not synchronisation.
#include <atomic>
#include <cstdint>

namespace tandemir {

struct FsCounters {
    using Counter = std::atomic<std::uint64_t>;
    Counter listCalls{0};     // list() calls
    Counter listBatches{0};   // directory reads from the OS (one batch of many names each)
    Counter identifies{0};    // identify() calls
    Counter entryQueries{0};  // per-entry metadata reads a listing makes itself (POSIX fstatat)
    Counter opens{0};         // files or folders opened by the file system to answer a call
    Counter links{0};         // createHardLink() calls
    Counter deletes{0};       // removeFile() calls
    Counter renames{0};       // renames and exchanges of names
    Counter attributeChanges{0};  // clearReadOnly() and restoreReadOnly() calls
    Counter folderCreations{0};   // createFolder() calls
    Counter fileReads{0};         // openForReading() calls: files whose contents were read

    static void add(Counter& counter, std::uint64_t n = 1) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }

    // Every counter with the name the benchmark reads it by, in one place.
    template <typename Visit>
    void forEach(Visit visit) const { each(*this, visit); }
    void reset() {
        each(*this, [](const char*, Counter& counter) { counter.store(0, std::memory_order_relaxed); });
    }

private:
    template <typename Self, typename Visit>
    static void each(Self& self, Visit visit) {
        visit("list-calls", self.listCalls);
        visit("list-batches", self.listBatches);
        visit("identifies", self.identifies);
        visit("entry-queries", self.entryQueries);
        visit("opens", self.opens);
        visit("links", self.links);
        visit("deletes", self.deletes);
        visit("renames", self.renames);
        visit("attribute-changes", self.attributeChanges);
        visit("folder-creations", self.folderCreations);
        visit("file-reads", self.fileReads);
    }
};

inline FsCounters& fsCounters() {
    static FsCounters counters;
    return counters;
}

}  // namespace tandemir
