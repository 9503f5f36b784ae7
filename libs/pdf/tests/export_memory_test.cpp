// Running out of memory on a thread that draws sheets ahead ends the export with std::bad_alloc on
// the export's thread, as it would have there: the sheet is not drawn again under the same pressure.
// Allocations on every thread but the test's are refused through this test binary's own operator new
// (refused_allocations.hpp).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/tests/refused_allocations.hpp"
#include "compose/cache.hpp"
#include "pdf/export.hpp"
#include "pdf/tests/export_util.hpp"

namespace {
std::atomic<bool> refuse_other_threads{false};
thread_local bool on_test_thread = false;
}  // namespace

bool refuse_allocation(std::size_t) noexcept {
  return refuse_other_threads.load(std::memory_order_relaxed) && !on_test_thread;
}

namespace qv::pdf {
namespace {

TEST(PdfExportMemory, AHelperOutOfMemoryEndsTheExport) {
  const std::size_t kPages = 30;
  qv::Document doc = export_test::doc_with(std::vector<std::size_t>(kPages, 1), 300, 200);
  for (std::size_t i = 0; i < kPages; ++i) {
    export_test::add_items(doc, {export_test::rect_item(9000 + i, {20, 20, 120, 80}, "R")}, i);
  }
  PdfOptions options = export_test::plain_options();
  options.threads = 4;
  on_test_thread = true;
  {
    compose::cache::Cache cache;
    const auto whole = export_pdf_with_report(doc, cache, options);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_GT(whole->pages_ahead, 0u) << "the helpers draw sheets ahead";
  }
  compose::cache::Cache cache;
  bool threw = false;
  refuse_other_threads.store(true);
  try {
    (void)export_pdf_with_report(doc, cache, options);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  refuse_other_threads.store(false);
  EXPECT_TRUE(threw) << "the helpers' std::bad_alloc reaches the export's thread";
}

}  // namespace
}  // namespace qv::pdf
