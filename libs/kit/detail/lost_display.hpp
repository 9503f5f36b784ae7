#pragma once
// A failed connection to the X server (the server went away under the program), noted rather than
// ending the process where it was met.
//
// Xlib meets a failed connection inside whichever call was reading or writing it, and by default
// ends the process there: on GLFW's connection that is the main thread in the middle of a frame, with
// nothing of the open documents saved. Here the failure is only noted; every later call on that
// connection returns at once, and the frame loop, which asks after each of its waits and pumps, ends
// the run in order, so that the application's exit saves what it saves on any other end.
#include <atomic>
#include <functional>

namespace qv::ui::detail {

// Makes the process's I/O error handler one that logs which connection was lost and returns, leaving
// the end to each connection's exit handler (Xlib's own ends the process). Any thread; more than one
// call sets the same handler.
void note_lost_connections();

// From now on a failure of GLFW's connection to the X server sets `lost` instead of ending the process
// (note_lost_connections included); `lost` must outlive the connection (glfwTerminate). False, and
// nothing set, when GLFW runs on no X server. After glfwInit, on the main thread.
bool watch_window_system(std::atomic<bool>& lost);

// A GLFW call that waits for the X server in a loop of its own which a failed connection never ends:
// reading the clipboard waits for the selection owner's answer so, and once the connection has failed
// each turn of that loop returns at once, for good. While one lives, a failure of GLFW's connection
// (met inside that call, on the main thread) ends the run from the exit handler: the end given to
// end_inside_waits runs (the application's exit, which saves the recovery data) and the process ends
// with status 1, since the call would never return to the frame loop that ends it in order. The
// program's own read of another program's clipboard, whose wait ends at a deadline, is held in one
// as well, so that a failure met in a paste ends the run the same way whichever read met it. Main
// thread only.
class EndlessWait {
 public:
  EndlessWait();
  ~EndlessWait();
  EndlessWait(const EndlessWait&) = delete;
  EndlessWait& operator=(const EndlessWait&) = delete;
};

// What a failure inside an EndlessWait runs before the process ends; none (the default) ends it at
// once. Main thread only.
void end_inside_waits(std::function<void()> end);

}  // namespace qv::ui::detail
