#pragma once
// Whether this process is a child made by fork() of a process that had started threads of its own.

namespace qv::base::detail {

// True in a child made by fork(): the threads of the releaser and the parallel pool were not copied
// into it, and their mutexes may have been held when the parent forked, so the child must leave both
// alone. Also true when the fork handler that tells a child apart could not be registered. The first
// call registers it: call this before starting any thread it guards.
bool in_forked_child();

}  // namespace qv::base::detail
