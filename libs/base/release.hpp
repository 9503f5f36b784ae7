#pragma once
// Freeing large values off the calling thread. Dropping the last reference to an old document state
// or an old composition of a long story frees tens of thousands of blocks, milliseconds of work that
// grows with the story; the interface thread hands such references here instead and goes on.
//
// Process-wide state: one releaser thread with its queue, started on the first hand-over and never
// stopped (as the helper pool of parallel.hpp: no exit path tears down a mutex a thread still waits
// on). Its mutex is a leaf: nothing else is locked while it is held, and nothing is freed under it.
// Whoever hands references over and goes away before the process does (the engine session, the
// composition cache) waits in its destructor for everything handed over so far (release_pending), so
// that what they handed over is gone before the objects its destructors may read are; the first
// hand-over also registers that wait to run at exit.
//
// The values handed over must be free to destroy on any thread: immutable shared records whose
// destructors read nothing but themselves (documents, stories, compositions).
#include <memory>

namespace qv::base {

// Drops `value` on the releaser thread when this is the last reference to it; any other reference
// (or a null one) is dropped here at once, as it frees nothing. In a child made by fork(), or where
// the thread cannot be started, everything is dropped here.
void release_later(std::shared_ptr<const void> value);

// Returns once everything handed to release_later before the call has been destroyed.
void release_pending();

}  // namespace qv::base
