#include "base/latency.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qv::latency {
namespace {

// The kernel's struct sched_attr (linux/sched/types.h, which clashes with glibc's sched_param).
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;  // for an ordinary thread: the length of its turns (0: the kernel's own)
  std::uint64_t deadline;
  std::uint64_t period;
  std::uint32_t util_min;
  std::uint32_t util_max;
};

constexpr std::uint32_t kOrdinaryPolicy = 0;  // SCHED_OTHER
constexpr std::uint64_t kShortTurnNs = 500'000;
constexpr std::uint64_t kResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

std::atomic<bool> asked{false};

bool read_attr(SchedAttr& attr) {
  std::memset(&attr, 0, sizeof attr);
  return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

// Sets the turn of the calling thread, if it is an ordinary one, keeping its nice value and whether
// the programs and threads it starts begin afresh (reset-on-fork, which a launcher may have set).
bool set_turn(std::uint64_t ns) {
  SchedAttr now;
  if (!read_attr(now) || now.policy != kOrdinaryPolicy) return false;
  SchedAttr want;
  std::memset(&want, 0, sizeof want);
  want.size = sizeof want;
  want.policy = kOrdinaryPolicy;
  want.flags = now.flags & kResetOnFork;
  want.nice = now.nice;
  want.runtime = ns;
  return ::syscall(SYS_sched_setattr, 0, &want, 0) == 0;
}

}  // namespace

bool prefer_short_turns() {
  if (!set_turn(kShortTurnNs)) return false;
  // A kernel that does not know turns of ordinary threads takes the call and ignores the length.
  if (turn_length_ns() != kShortTurnNs) return false;
  asked.store(true, std::memory_order_relaxed);
  return true;
}

OrdinaryTurns::OrdinaryTurns() {
  // Only a process that asked for short turns has threads in them.
  if (!asked.load(std::memory_order_relaxed)) return;
  SchedAttr now;
  if (!read_attr(now) || now.policy != kOrdinaryPolicy || now.runtime != kShortTurnNs) return;
  changed_ = set_turn(0);
}

OrdinaryTurns::~OrdinaryTurns() {
  if (changed_) (void)set_turn(kShortTurnNs);
}

void take_default_turns() { (void)set_turn(0); }

unsigned long long turn_length_ns() {
  SchedAttr now;
  return read_attr(now) ? now.runtime : 0;
}

}  // namespace qv::latency
