// The hand-off between an export's worker thread and the frame: each answer applied once, on the
// interface thread, in the order the jobs started; a cancel that writes nothing unless the write has
// begun, and then waits for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/export_jobs.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui {
namespace export_jobs_test {

using namespace std::chrono_literals;

// Polls until every job has been applied (or a minute has gone).
void settle(ExportJobs& jobs, DesignApp& app) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (jobs.running() && std::chrono::steady_clock::now() < until) {
    jobs.poll(app);
    std::this_thread::sleep_for(1ms);
  }
}

TEST(ExportJobs, EachAnswerIsAppliedOnceOnThePollingThreadInStartOrder) {
  Session session;
  DesignApp app(session, Services{});
  ExportJobs jobs;
  std::promise<void> first_go;
  std::shared_future<void> first_released = first_go.get_future().share();
  std::vector<std::string> applied;
  std::vector<std::thread::id> applied_on;
  std::atomic<int> refused{0};
  for (const char* name : {"first.pdf", "second.pdf"}) {
    const bool first = std::string(name) == "first.pdf";
    jobs.start(
        name, name,
        [&, name, first](ExportGate& gate) -> ExportApply {
          if (first) first_released.wait();
          if (!gate.begin_write()) ++refused;
          return [&, name](DesignApp&) {
            applied.emplace_back(name);
            applied_on.push_back(std::this_thread::get_id());
          };
        },
        RepaintHandle());
  }
  EXPECT_EQ(jobs.labels(), (std::vector<std::string>{"first.pdf", "second.pdf"}));
  // The second ends first and is applied alone; the first still runs.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (applied.empty() && std::chrono::steady_clock::now() < until) {
    jobs.poll(app);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(applied, std::vector<std::string>{"second.pdf"});
  EXPECT_EQ(jobs.labels(), std::vector<std::string>{"first.pdf"});
  first_go.set_value();
  settle(jobs, app);
  jobs.poll(app);
  jobs.poll(app);
  EXPECT_EQ(applied, (std::vector<std::string>{"second.pdf", "first.pdf"}));
  ASSERT_EQ(applied_on.size(), 2u);
  for (const std::thread::id id : applied_on) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_FALSE(jobs.running());
  EXPECT_EQ(refused.load(), 0);
}

TEST(ExportJobs, RunningOutOfMemoryOnTheWorkerIsThrownOnThePollingThread) {
  Session session;
  DesignApp app(session, Services{});
  ExportJobs jobs;
  jobs.start("big.pdf", "big.pdf", [](ExportGate&) -> ExportApply { throw std::bad_alloc(); }, RepaintHandle());
  bool threw = false;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!threw && jobs.running() && std::chrono::steady_clock::now() < until) {
    try {
      jobs.poll(app);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(threw) << "the worker's std::bad_alloc reaches the interface thread";
  EXPECT_FALSE(jobs.running());
}

TEST(ExportJobs, ACancelStopsWhatHasNotBegunWritingAndWaitsForAWrite) {
  Session session;
  DesignApp app(session, Services{});
  std::atomic<int> applied{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> writing;
  std::atomic<bool> waiting_wrote{true}, writer_began{false}, writer_finished{false};
  {
    ExportJobs jobs;
    // One that is still drawing when the cancel comes, one already writing.
    jobs.start(
        "drawing.pdf", "drawing.pdf",
        [&](ExportGate& gate) -> ExportApply {
          released.wait();
          waiting_wrote = gate.begin_write();
          return [&](DesignApp&) { ++applied; };
        },
        RepaintHandle());
    jobs.start(
        "writing.pdf", "writing.pdf",
        [&](ExportGate& gate) -> ExportApply {
          writer_began = gate.begin_write();
          writing.set_value();
          released.wait();
          std::this_thread::sleep_for(20ms);
          writer_finished = true;
          return [&](DesignApp&) { ++applied; };
        },
        RepaintHandle());
    writing.get_future().wait();
    // Released only after the cancel below has been given: the jobs' threads are waited for by it.
    std::thread releaser([&] {
      std::this_thread::sleep_for(200ms);
      release.set_value();
    });
    jobs.cancel_all();
    releaser.join();
    EXPECT_FALSE(jobs.running());
    jobs.start(
        "after.pdf", "after.pdf", [&](ExportGate&) -> ExportApply { return [&](DesignApp&) { ++applied; }; }, RepaintHandle());
    // Going out of scope is a cancel too: the jobs are waited for and none is applied.
  }
  EXPECT_TRUE(writer_began);
  EXPECT_FALSE(waiting_wrote) << "a cancelled job was let write";
  EXPECT_TRUE(writer_finished) << "a write under way was cut short";
  EXPECT_EQ(applied.load(), 0);
}

// A job given a stop hears a cancel that comes before it writes, so its work can end early; one that
// has begun writing is not stopped.
TEST(ExportJobs, ACancelStopsTheWorkOfAJobThatCanStop) {
  std::atomic<bool> stopped{false}, wrote{true}, writer_stopped{false};
  std::promise<void> writing;
  {
    ExportJobs jobs;
    jobs.start(
        "book.pdf", "book.pdf",
        [&](ExportGate& gate) -> ExportApply {
          while (!stopped) std::this_thread::sleep_for(1ms);  // a long export, ended by its stop
          wrote = gate.begin_write();
          return {};
        },
        RepaintHandle(), [&] { stopped = true; });
    jobs.start(
        "other.pdf", "other.pdf",
        [&](ExportGate& gate) -> ExportApply {
          (void)gate.begin_write();
          writing.set_value();
          return {};
        },
        RepaintHandle(), [&] { writer_stopped = true; });
    writing.get_future().wait();
    std::this_thread::sleep_for(20ms);
    jobs.cancel_all();
  }
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(wrote) << "a cancelled job was let write";
  EXPECT_FALSE(writer_stopped) << "a job already writing was told to stop";
}

// The line over the canvas names the export and offers Cancel: a click stops the work of a job that
// can stop, and the job ends without its answer applied or its file written.
TEST(ExportJobs, TheLinesCancelStopsTheExport) {
  Session session;
  DesignApp app(session, Services{});
  std::atomic<bool> stopped{false}, wrote{true};
  bool applied = false;
  app.exports.start(
      "Book.pdf", "Book.pdf",
      [&](ExportGate& gate) -> ExportApply {
        while (!stopped) std::this_thread::sleep_for(1ms);
        wrote = gate.begin_write();
        return [&](DesignApp&) { applied = true; };
      },
      RepaintHandle(), [&] { stopped = true; });
  testing::Harness h({1440.0f, 900.0f});
  const auto line = [&](Context& c, Rect area) { show_exports(app, c, area); };
  h.frame(line);
  h.frame(line);
  const std::optional<WidgetRecord> cancel = h.find(WidgetRole::Button, "Cancel");
  ASSERT_TRUE(cancel);
  h.move_to(cancel->rect.center());
  h.frame(line);
  h.press(cancel->rect.center());
  h.frame(line);
  h.release(cancel->rect.center());
  h.frame(line);
  for (int i = 0; i < 500 && app.exports.running(); ++i) {
    std::this_thread::sleep_for(2ms);
    app.exports.poll(app);
  }
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(app.exports.running());
  EXPECT_FALSE(wrote) << "a cancelled export was let write";
  EXPECT_FALSE(applied);
}

// A person's sample magazine is built on a worker: the request answers at once, the line names what
// runs, and the document opens when the job's answer is applied; cancelled, it never opens. The
// control channel's request builds it in hand.
TEST(ExportJobs, TheSampleIsBuiltOnAWorkerAndOpensWhenDone) {
  Session session;
  DesignApp app(session, Services{});
  app.exports.background = true;
  const auto answer = app.run("file.newSample", json::Value(json::Object()));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->find("running"), nullptr);
  EXPECT_TRUE(session.docs.empty());  // opened only by the poll, on this thread
  EXPECT_EQ(app.exports.labels(), std::vector<std::string>{"Sample Document"});
  EXPECT_EQ(app.exports.first_line(), "Opening {}…");
  settle(app.exports, app);
  ASSERT_EQ(session.docs.size(), 1u);
  EXPECT_EQ(session.active, std::optional<std::size_t>(0));
  EXPECT_GT(session.docs[0].document->spreads.size(), 1u);

  (void)app.run("file.newSample", json::Value(json::Object()));
  app.exports.cancel_exports();
  settle(app.exports, app);
  EXPECT_EQ(session.docs.size(), 1u) << "a cancelled sample opened";

  app.control_link.in_control_request = true;
  const auto in_hand = app.run("file.newSample", json::Value(json::Object()));
  ASSERT_TRUE(in_hand);
  EXPECT_EQ(in_hand->find("index")->as_u64(), std::optional<std::uint64_t>(1));
  EXPECT_EQ(session.docs.size(), 2u);
}

// A person's document file is read on a worker as the sample is built: the request answers at once,
// the line names the file, and the document opens when the job's answer is applied, its first image
// left to the canvas's worker; a file that cannot be read opens nothing and says why in the alert.
// The control channel's request, and a step holding the jobs in hand, open it at once.
TEST(ExportJobs, APersonsFileIsReadOnAWorkerAndOpensWhenDone) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "open";  // the process's own, removed at its exit
  fs::create_directories(dir);
  Session session;
  DesignApp app(session, Services{});
  app.exports.background = true;
  const fs::path file = dir / "letter.quorvel";
  const auto path_of = [](const fs::path& p) {
    json::Object o;
    o.insert_or_assign("path", p.string());
    return json::Value(std::move(o));
  };
  ASSERT_TRUE(app.run("file.new", json::Value(json::Object())));
  ASSERT_TRUE(app.run("file.saveAs", path_of(file)));
  ASSERT_TRUE(app.run("file.close", json::Value(json::Object())));
  ASSERT_TRUE(session.docs.empty());

  const auto answer = app.run("file.open", path_of(file));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->find("running"), nullptr);
  EXPECT_TRUE(session.docs.empty());  // opened only by the poll, on this thread
  EXPECT_EQ(app.exports.labels(), std::vector<std::string>{"letter.quorvel"});
  EXPECT_EQ(app.exports.first_line(), "Opening {}…");
  settle(app.exports, app);
  ASSERT_EQ(session.docs.size(), 1u);
  EXPECT_EQ(session.active, std::optional<std::size_t>(0));
  EXPECT_EQ(session.docs[0].path, std::optional<fs::path>(file));
  EXPECT_FALSE(session.docs[0].dirty());
  EXPECT_EQ(app.panes.canvas.page().first_on_worker, std::optional<std::uint64_t>(session.docs[0].uid));
  EXPECT_FALSE(app.ui_state.dialog);

  ASSERT_TRUE(app.run("file.open", path_of(dir / "gone.quorvel")));
  settle(app.exports, app);
  EXPECT_EQ(session.docs.size(), 1u);
  ASSERT_TRUE(app.ui_state.dialog);
  EXPECT_EQ(app.ui_state.dialog->id, "alert");
  EXPECT_EQ(app.ui_state.dialog->s("title"), "Can't Open the File");
  EXPECT_EQ(app.ui_state.dialog->s("file"), "gone.quorvel");
  EXPECT_TRUE(app.ui_state.dialog->s("message").ends_with("No such file or directory")) << app.ui_state.dialog->s("message");
  app.ui_state.dialog.reset();

  app.control_link.in_control_request = true;
  const auto in_control = app.run("file.open", path_of(file));
  app.control_link.in_control_request = false;
  ASSERT_TRUE(in_control);
  EXPECT_EQ(in_control->find("index")->as_u64(), std::optional<std::uint64_t>(1));
  // Read in hand, but its first image left to the canvas's worker all the same.
  EXPECT_EQ(app.panes.canvas.page().first_on_worker, std::optional<std::uint64_t>(session.docs[1].uid));
  {
    const JobsInHand in_hand(app.exports);
    const auto held = app.run("file.open", path_of(file));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->find("index")->as_u64(), std::optional<std::uint64_t>(2));
  }
  EXPECT_EQ(session.docs.size(), 3u);
  EXPECT_EQ(app.panes.canvas.page().first_on_worker, std::optional<std::uint64_t>(session.docs[2].uid));
  // An open that opens nothing leaves the document waited for as it was.
  app.control_link.in_control_request = true;
  EXPECT_FALSE(app.run("file.open", path_of(dir / "gone.quorvel")));
  app.control_link.in_control_request = false;
  EXPECT_EQ(app.panes.canvas.page().first_on_worker, std::optional<std::uint64_t>(session.docs[2].uid));
  EXPECT_FALSE(app.exports.running());
}

// A text file a person places is read and parsed on a worker: the request answers at once, the line
// names the file, and the story arrives when the job's answer is applied, placed by "file.place" from
// that parse. Another place asked for meanwhile is refused; a place whose document closed meanwhile
// is dropped; the control channel's place runs at once.
TEST(ExportJobs, APersonsTextFileIsParsedOnAWorkerAndPlacedWhenDone) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "place";  // the process's own, removed at its exit
  fs::create_directories(dir);
  const fs::path file = dir / "notes.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << "First line\nSecond line\n";
  }
  Session session;
  DesignApp app(session, Services{});
  app.exports.background = true;
  json::Object args;
  args.insert_or_assign("path", file.string());
  const json::Value place(std::move(args));
  const auto stories = [&] { return session.active_doc()->document->stories.size(); };
  ASSERT_TRUE(app.run("file.new", json::Value(json::Object())));
  const std::size_t before = stories();

  const auto answer = app.run("file.place", place);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->find("running"), nullptr);
  EXPECT_EQ(app.exports.labels(), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(app.exports.first_line(), "Placing {}…");
  const auto second = app.run("file.place", place);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Another file is still being placed: place this one once it is in");
  EXPECT_EQ(stories(), before);  // placed only by the poll, on this thread
  settle(app.exports, app);
  ASSERT_EQ(stories(), before + 1);
  bool arrived = false;
  for (const auto& [id, story] : session.active_doc()->document->stories) {
    arrived = arrived || story->text.find("First line\nSecond line") != std::string::npos;
  }
  EXPECT_TRUE(arrived);
  EXPECT_EQ(session.prepared_places->size(), 0u);
  ASSERT_EQ(session.active_doc()->history.undo.size(), 1u);

  // Placed into a document closed before the parse was applied: nothing happens but the status.
  ASSERT_TRUE(app.run("file.place", place));
  ASSERT_TRUE(app.run("file.close", json::Value(json::Object())));
  settle(app.exports, app);
  EXPECT_TRUE(session.docs.empty());
  EXPECT_EQ(app.ui_state.status, "Import cancelled: the originating document has closed");
  EXPECT_EQ(session.prepared_places->size(), 0u);

  ASSERT_TRUE(app.run("file.new", json::Value(json::Object())));
  app.control_link.in_control_request = true;
  const auto in_control = app.run("file.place", place);
  app.control_link.in_control_request = false;
  ASSERT_TRUE(in_control) << in_control.error();
  EXPECT_NE(in_control->find("story"), nullptr);
  EXPECT_FALSE(app.exports.running());
}

// Two files a person opens together (dropped on the window at once, or a second opened before the
// first is read) and the sample asked for meanwhile each open: jobs that write no file are no later
// export to the same file, so none supersedes another.
TEST(ExportJobs, FilesOpenedTogetherAndTheSampleEachOpen) {
  namespace fs = std::filesystem;
  const fs::path dir = test::temp_dir() / "open_together";  // the process's own, removed at its exit
  fs::create_directories(dir);
  Session session;
  DesignApp app(session, Services{});
  const auto path_of = [](const fs::path& p) {
    json::Object o;
    o.insert_or_assign("path", p.string());
    return json::Value(std::move(o));
  };
  for (const char* name : {"one.quorvel", "two.quorvel"}) {
    ASSERT_TRUE(app.run("file.new", json::Value(json::Object())));
    ASSERT_TRUE(app.run("file.saveAs", path_of(dir / name)));
    ASSERT_TRUE(app.run("file.close", json::Value(json::Object())));
  }
  ASSERT_TRUE(session.docs.empty());

  app.exports.background = true;
  ASSERT_TRUE(app.run("file.open", path_of(dir / "one.quorvel")));
  ASSERT_TRUE(app.run("file.open", path_of(dir / "two.quorvel")));
  ASSERT_TRUE(app.run("file.newSample", json::Value(json::Object())));
  settle(app.exports, app);
  std::vector<std::string> opened;
  for (const DocState& d : session.docs) opened.push_back(d.path ? d.path->filename().string() : "(sample)");
  std::ranges::sort(opened);
  EXPECT_EQ(opened, (std::vector<std::string>{"(sample)", "one.quorvel", "two.quorvel"}));
}

TEST(ExportJobs, AQuitWaitsForTheExportsThenAsksToCloseAgain) {
  Session session;
  DesignApp app(session, Services{});
  testing::Harness h;
  testing::DesignHost host(app);
  h.frame(host);
  h.frame(host);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  app.exports.start(
      "slow.pdf", "slow.pdf",
      [released](ExportGate& gate) -> ExportApply {
        released.wait();
        (void)gate.begin_write();
        return [](DesignApp&) {};
      },
      RepaintHandle());
  const auto closes = [&] {
    int close = 0, cancel = 0;
    for (const ViewportCommand& c : h.viewport_commands) {
      close += std::holds_alternative<viewport_cmd::Close>(c);
      cancel += std::holds_alternative<viewport_cmd::CancelClose>(c);
    }
    return std::pair{close, cancel};
  };
  h.viewport_commands.clear();
  h.close_request();
  h.frame(host);
  h.frame(host);
  EXPECT_EQ(closes(), (std::pair{0, 1})) << "the close is refused while the export runs";
  go.set_value();
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (closes().first == 0 && std::chrono::steady_clock::now() < until) {
    h.frame(host);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(closes(), (std::pair{1, 1})) << "asked again once the export ended";
  EXPECT_FALSE(app.exports.running());
}

TEST(ExportJobs, TheExportStartedLastToAFileIsTheOneItHolds) {
  Session session;
  DesignApp app(session, Services{});
  ExportJobs jobs;
  std::mutex mutex;
  std::vector<std::string> written;  // in the order the writes ended
  const auto write = [&](const std::string& what) {
    const std::lock_guard lock(mutex);
    written.push_back(what);
  };
  std::promise<void> release_drawing, release_writer;
  std::shared_future<void> drawing_released = release_drawing.get_future().share(),
                           writer_released = release_writer.get_future().share();
  std::promise<void> writer_writing;
  std::atomic<bool> superseded_wrote{true};
  // Still drawing when a later export to the same file starts: cancelled.
  jobs.start("a.pdf", "out/a.pdf", [&](ExportGate& gate) -> ExportApply {
    drawing_released.wait();
    superseded_wrote = gate.begin_write();
    return [](DesignApp&) {};
  }, RepaintHandle());
  jobs.start("a.pdf", "out/a.pdf", [&](ExportGate& gate) -> ExportApply {
    if (gate.begin_write()) {
      writer_writing.set_value();
      writer_released.wait();
      write("second");
    }
    return [](DesignApp&) {};
  }, RepaintHandle());
  writer_writing.get_future().wait();
  // Started while the second writes: it writes after it, though its own work is done at once.
  jobs.start("a.pdf", "out/a.pdf", [&](ExportGate& gate) -> ExportApply {
    if (gate.begin_write()) write("third");
    return [](DesignApp&) {};
  }, RepaintHandle());
  // Another file is no one's successor.
  jobs.start("b.pdf", "out/b.pdf", [&](ExportGate& gate) -> ExportApply {
    if (gate.begin_write()) write("other");
    return [](DesignApp&) {};
  }, RepaintHandle());
  std::this_thread::sleep_for(50ms);
  release_writer.set_value();
  release_drawing.set_value();
  settle(jobs, app);
  EXPECT_FALSE(superseded_wrote);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_LT(std::find(written.begin(), written.end(), "second"), std::find(written.begin(), written.end(), "third"))
      << written[0] << " " << written[1] << " " << written[2];
}

}  // namespace export_jobs_test
}  // namespace qv::ui
