#pragma once
// How a worker thread reaches the windows: a call is carried to the thread that owns a window
// through one registered message and run there, while the worker waits for it to finish.
//
// Why not SendMessage: a mix of sent and posted calls would be run out of order (sent ones jump
// the queue). Why not a thread message: modal loops (message boxes, menus, the folder dialog) drop
// messages that have no window. Why wait for every call: the worker's effects then happen in the
// order it made them, and a message box has been dismissed when its call returns.
#include <windows.h>

#include <functional>

namespace tandemir::ui {

// The one message that carries calls; its lParam is the call.
UINT windowThreadMessage();

// Runs `call` on the thread of `target` and returns once it ran. Returns false, without running
// it, when the message could not be posted (the window is gone). Must not be called on the
// window's own thread.
bool runOnWindowThread(HWND target, const std::function<void()>& call);

// For the target window's procedure: runs the call carried by a windowThreadMessage().
void runCarriedCall(LPARAM lParam);

}  // namespace tandemir::ui
