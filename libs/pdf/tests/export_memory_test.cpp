// Running out of memory on a thread that draws sheets ahead ends the export with std::bad_alloc on
// the export's thread, as it would have there: the sheet is not drawn again under the same pressure.
// Allocations on every thread but the test's are refused through this test binary's own operator new
// (refused_allocations.hpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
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
  // Whether a helper begins a sheet before the export's thread takes it back depends on how the
  // threads are scheduled, so the export is run until one does. A run no helper drew in ends well
  // and says so; a run a helper drew in must throw, since every allocation off this thread fails.
  const std::size_t kPages = 120;
  qv::Document doc = export_test::doc_with(std::vector<std::size_t>(kPages, 1), 300, 200);
  for (std::size_t i = 0; i < kPages; ++i) {
    export_test::add_items(doc, {export_test::rect_item(9000 + i, {20, 20, 120, 80}, "R")}, i);
  }
  PdfOptions options = export_test::plain_options();
  options.threads = 4;
  on_test_thread = true;
  bool threw = false;
  for (int attempt = 0; attempt < 20 && !threw; ++attempt) {
    compose::cache::Cache cache;
    refuse_other_threads.store(true);
    try {
      const auto report = export_pdf_with_report(doc, cache, options);
      refuse_other_threads.store(false);
      ASSERT_TRUE(report) << report.error().message();
      EXPECT_EQ(report->pages_ahead, 0u) << "a sheet drawn ahead without memory ended well";
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    refuse_other_threads.store(false);
  }
  EXPECT_TRUE(threw) << "the helpers' std::bad_alloc reaches the export's thread";
}

// Asked to stop, the export ends between sheets with nothing written, whether the helpers have sheets
// in hand or not.
TEST(PdfExportStop, EndsBetweenSheets) {
  const std::size_t kPages = 200;
  qv::Document doc = export_test::doc_with(std::vector<std::size_t>(kPages, 1), 300, 200);
  for (std::size_t i = 0; i < kPages; ++i) {
    export_test::add_items(doc, {export_test::rect_item(9000 + i, {20, 20, 120, 80}, "R")}, i);
  }
  PdfOptions options = export_test::plain_options();
  options.threads = 4;
  std::atomic<bool> stop{true};
  options.stop = &stop;
  {
    compose::cache::Cache cache;
    const auto report = export_pdf_with_report(doc, cache, options);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, PdfError::Kind::Stopped);
    EXPECT_EQ(report.error().message(), "stopped");
  }
  // Stopped while it runs: the sheets drawn ahead are let go with the export.
  bool stopped_midway = false;
  for (int attempt = 0; attempt < 20 && !stopped_midway; ++attempt) {
    compose::cache::Cache cache;
    stop.store(false);
    std::thread asker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt));
      stop.store(true);
    });
    const auto report = export_pdf_with_report(doc, cache, options);
    asker.join();
    if (!report) {
      EXPECT_EQ(report.error().kind, PdfError::Kind::Stopped);
      stopped_midway = true;
    }
  }
  EXPECT_TRUE(stopped_midway);
  stop.store(false);
  compose::cache::Cache cache;
  const auto whole = export_pdf_with_report(doc, cache, options);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->pages, kPages);
}

}  // namespace
}  // namespace qv::pdf
