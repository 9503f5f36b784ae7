#pragma once
// How long the kernel lets a thread run before another of the same priority may take its core.
//
// Linux gives every ordinary thread turns of about 3 ms. A frame that needs 5 ms of the processor on
// a core shared with another busy program (a build, a second application) runs one turn, waits a turn
// of the other program and runs again: its 5 ms become 10-12 ms of wall time and the frame is late,
// though the thread has used less than its fair share. A thread that asks for short turns is put
// first when it wakes and again after each of its turns for as long as it has not used more than its
// share, so a frame runs nearly straight through; over time it gets the same share as before, no more.
// Kernels before 6.12 do not know the request: there nothing changes.
namespace qv::latency {

// The calling thread runs in short turns (half a millisecond), and so do the threads it starts from
// now on. For the thread that draws the frames; threads started after it that work in the background
// give the turns back with take_default_turns. Gives whether the kernel took the request. The
// thread's priority (its nice value) is kept.
bool prefer_short_turns();

// The calling thread runs in the kernel's ordinary turns again, its priority kept. For a background
// thread started by one that prefers short turns.
void take_default_turns();

// The length of the calling thread's turns, in nanoseconds, as the kernel reports it; 0 where it does
// not.
unsigned long long turn_length_ns();

// The calling thread in the kernel's ordinary turns while this lives, its short turns given back
// after: a program started meanwhile inherits the ordinary ones (process::spawn). Nothing changes on
// a thread in ordinary turns, or in a policy other than the ordinary one.
class OrdinaryTurns {
 public:
  OrdinaryTurns();
  ~OrdinaryTurns();
  OrdinaryTurns(const OrdinaryTurns&) = delete;
  OrdinaryTurns& operator=(const OrdinaryTurns&) = delete;

 private:
  bool changed_ = false;
};

}  // namespace qv::latency
