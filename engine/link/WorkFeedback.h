#pragma once
// How the work on game folders (a run, a game made independent, a space report) reaches whoever
// started it: progress, the window's lock, and the messages, each shown until dismissed.
#include <exception>
#include <string>

#include "engine/link/RunCounts.h"

namespace tandemir {

// "Готово!": the end of work that went to its end.
extern const char* const kDoneMessage;

// Where a run stands, as whoever started it shows it. The window carries these out on its main
// thread; the command-line tool draws a bar.
class SyncProgress {
public:
    virtual ~SyncProgress() = default;
    virtual void setProgress(int maximum, int position) = 0;
    virtual void stepProgress() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// The one end of every work that locked the front end: it is unlocked when the work returns,
// whichever of its ends it takes, after its last message. Not while an exception unwinds: whoever
// catches it reports it and unlocks (the window does as its worker ends); so no unlock runs during
// unwinding, and an unlock that fails on a return reaches the caller as well.
class UnlockOnReturn {
public:
    explicit UnlockOnReturn(SyncProgress& progress) : progress_(progress) { progress_.lock(); }
    UnlockOnReturn(const UnlockOnReturn&) = delete;
    UnlockOnReturn& operator=(const UnlockOnReturn&) = delete;
    ~UnlockOnReturn() noexcept(false) {
        if (std::uncaught_exceptions() == exceptions_) progress_.unlock();
    }

private:
    SyncProgress& progress_;
    int exceptions_ = std::uncaught_exceptions();
};

// What a run says to the user. Each call returns only once the user has dismissed the message.
class SyncMessages {
public:
    virtual ~SyncMessages() = default;
    virtual void showError(const std::string& text) = 0;  // caption "Ошибка", error icon
    // A refusal that administrator rights would lift; the window offers to start again as
    // administrator.
    virtual void showNeedsAdministrator(const std::string& text) { showError(text); }
    // The end of a run that linked. The window shows completionMessage(counts): captioned "Инфо"
    // with the information icon when nothing failed, as a warning when something did.
    virtual void showDone(const RunCounts& counts) = 0;
};

// For a caller with no use for one of the two. Not final: a test overrides what it watches.
class NoProgress : public SyncProgress {
public:
    void setProgress(int, int) override {}
    void stepProgress() override {}
    void lock() override {}
    void unlock() override {}
};
class NoMessages : public SyncMessages {
public:
    void showError(const std::string&) override {}
    void showDone(const RunCounts&) override {}
};

// Stopped: the caller asked the run to stop (SyncOptions::stopRequest) and it did, between two
// files, without a completion message.
enum class SyncOutcome { Completed, Refused, Stopped };

}  // namespace tandemir
