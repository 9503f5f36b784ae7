#pragma once
// Whether this process is a child made by fork() of a process that had started threads of its own.

namespace qv::base {

// True in a child made by fork(): threads the parent started (the releaser, the parallel pool, the
// copier of long texts) were not copied into it, and their mutexes may have been held when the parent
// forked, so the child must leave them alone. A flag read, no kernel call: cheap on hot paths. Also true when the fork handler that tells a child apart could not be registered. The first
// call registers it: call this before starting any thread it guards.
bool in_forked_child();

}  // namespace qv::base
