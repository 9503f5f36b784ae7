/*
 * Turns caught exceptions into log text and checks the pieces: the message of a payload, the place
 * a fault carries, and the record that joins the two. A checked access past the end supplies a
 * fault whose place is known. A death test then follows a fault through std::terminate to see the
 * installed hook write the same kind of record.
 */
#include "engine/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/fault.hpp"

namespace qv {
namespace {

TEST(Guard, PanicMessageOfEachPayload) {
  const struct {
    std::exception_ptr payload;
    std::string_view text;
  } cases[] = {
      {std::make_exception_ptr(std::runtime_error("owned text")), "owned text"},
      {std::make_exception_ptr("static text"), "static text"},
      {std::make_exception_ptr(std::string("a string")), "a string"},
      {std::make_exception_ptr(InternalFault("broken", std::source_location::current())), "broken"},
      {std::make_exception_ptr(42), "unknown panic"},
      {std::exception_ptr(), "unknown panic"},
  };
  for (const auto& c : cases) EXPECT_EQ(guard::panic_message(c.payload), c.text);
}

TEST(Guard, CheckedAccessFaultsWithTheCallersPlace) {
  std::vector<int> v{1, 2, 3};
  EXPECT_EQ(checked::at(v, 2), 3);
  std::exception_ptr caught;
  int line = 0;
  try {
    // The faulting call must stay on the line directly below this one, or the place compared later
    // is wrong.
    line = __LINE__ + 1;
    (void)checked::at(v, 3);
  } catch (...) {
    caught = std::current_exception();
  }
  ASSERT_TRUE(caught);
  EXPECT_EQ(guard::panic_message(caught), "index out of bounds: the len is 3 but the index is 3");
  const auto where = guard::panic_location(caught);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->line(), static_cast<unsigned>(line));
  EXPECT_EQ(guard::panic_record(caught), std::string("panic at ") + where->file_name() + ":" + std::to_string(line) +
                                             ": index out of bounds: the len is 3 but the index is 3");
  // A fault without a place (a library exception) leaves the place out.
  EXPECT_EQ(guard::panic_record(std::make_exception_ptr(std::out_of_range("vector"))), "panic: vector");
}

TEST(Guard, HookIsInstalledOnce) {
  guard::install_panic_hook();
  const std::terminate_handler hook = std::get_terminate();
  guard::install_panic_hook();
  EXPECT_EQ(std::get_terminate(), hook);
}

// An exception that leaves a noexcept function goes straight to std::terminate, which is what runs
// the hook.
void throw_through_noexcept() noexcept { fault("boom"); }

TEST(GuardDeathTest, HookLogsTheFaultThenRunsTheHandlerItReplaced) {
  // This style starts the test binary anew for the child, so a hook installed by an earlier test
  // does not count there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The runtime's own report ("terminate called after throwing ...") shows that the replaced handler
  // still runs after the hook's record.
  EXPECT_DEATH(
      {
        guard::install_panic_hook();
        throw_through_noexcept();
      },
      "quorvel_engine::guard: panic at [^\n]*guard_test.cpp:[0-9]+: boom\n(.|\n)*terminate called after throwing");
}

}  // namespace
}  // namespace qv
