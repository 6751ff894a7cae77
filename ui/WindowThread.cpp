/*
 * Hands a worker's call to a window's thread by posting a pointer to it, and returns its
 * completion or exception through a promise.
 */
#include "WindowThread.h"

#include <exception>
#include <future>

namespace tandemir::ui {
namespace {

struct CarriedCall {
    const std::function<void()>* call;
    std::promise<void> done;
};

}  // namespace

UINT windowThreadMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Tandemir.WindowThreadCall");
    return message;
}

bool runOnWindowThread(HWND target, const std::function<void()>& call) {
    // Stays on the worker's stack; the posted pointer is valid because the worker waits below.
    CarriedCall carried{&call, {}};
    auto finished = carried.done.get_future();
    if (!::PostMessageW(target, windowThreadMessage(), 0, reinterpret_cast<LPARAM>(&carried))) {
        return false;
    }
    finished.get();  // rethrows what the call threw, on the worker
    return true;
}

void runCarriedCall(LPARAM lParam) {
    auto* carried = reinterpret_cast<CarriedCall*>(lParam);
    try {
        (*carried->call)();
        carried->done.set_value();
    } catch (...) {
        // Keeps the exception from escaping into the window procedure.
        carried->done.set_exception(std::current_exception());
    }
}

}  // namespace tandemir::ui
