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
    Counter renames{0};       // replaceFile() calls
    Counter attributeChanges{0};  // clearReadOnly() calls
    Counter folderCreations{0};   // createFolder() calls

    static void add(Counter& counter, std::uint64_t n = 1) {
        counter.fetch_add(n, std::memory_order_relaxed);
    }
    void reset() {
        for (Counter* c : {&listCalls, &listBatches, &identifies, &entryQueries, &opens, &links, &deletes, &renames,
                           &attributeChanges, &folderCreations})
            c->store(0, std::memory_order_relaxed);
    }
};

inline FsCounters& fsCounters() {
    static FsCounters counters;
    return counters;
}

}  // namespace tandemir
