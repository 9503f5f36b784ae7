// Control requests carried out by the interface: the drain in the frame, the answers of the methods,
// the queued input and its delivery in batches, screenshots and page renders. A real session and
// the headless harness; requests go through the request channel as the server sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/base64.hpp"
#include "base/json_write.hpp"
#include "base/log.hpp"
#include "base/tests/tool_util.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "ui/app.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/control/handle.hpp"
#include "ui/menus/routing.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/design_host.hpp"

namespace qv::ui::control {
namespace {

json::Value js(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}
std::string text(const json::Value& v) { return *json::to_compact(v); }

using Host = testing::DesignHost;

struct Fixture {
  Session session;
  DesignApp app{session, Services{}};
  testing::Harness h;
  Host host{app};
  RequestSender sender;

  Fixture() {
    auto [s, r] = request_channel();
    sender = std::move(s);
    app.control_link.control_requests = std::move(r);
    h.frame(host);
  }
  // Sends a request, runs one frame, gives the answer of that frame (null when none came).
  json::Value ask(std::string_view method, std::string_view params = "{}") {
    auto [request, reply] = ControlRequest::make(std::string(method), js(params));
    EXPECT_TRUE(sender.send(std::move(request)));
    h.frame(host);
    return reply.wait_until(std::chrono::steady_clock::now()).value_or(json::Value());
  }
  std::string answer(std::string_view method, std::string_view params = "{}") { return text(ask(method, params)); }
};

std::string error_of(std::string_view e) { return text(err(e)); }

// A control client's refused request is the client's: it has the error in its answer and the log has
// it, and the person's status line keeps what the person's own last action left there.
TEST(ControlHandle, AClientsRefusalNeverReachesTheStatusLine) {
  struct Lines final : log::Sink {
    std::vector<std::string> lines;
    void write(const log::Record&, std::string_view line) override { lines.emplace_back(line); }
  };
  auto lines = std::make_shared<Lines>();
  const std::shared_ptr<log::Sink> before = log::set_sink(lines);
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", js("{}")).has_value());
  // The person chose Create Table… by its shortcut, with no caret.
  EXPECT_FALSE(menus::activate(f.app, "app.insertTableDialog", json::Value()));
  const std::string mine = "place the insertion point in a text frame to create a table";
  EXPECT_EQ(f.app.ui_state.status, mine);
  struct Case {
    std::string_view method, params, error;
  };
  const Case cases[] = {
      {"engine.execute", R"({"command": "text.attributes"})", "unknown command `text.attributes`"},
      {"engine.execute", R"({"command": "app.storyEditor"})", "select a text frame or place the cursor in text"},
      {"ui.menu.invoke", R"({"command": "app.insertXrefDialog"})", "place the insertion point in text to insert a cross-reference"},
      {"ui.menu.invoke", R"({"command": "object.group"})", "command `object.group` is not available right now: nothing selected"},
  };
  for (const Case& c : cases) {
    lines->lines.clear();
    const json::Value answer = f.ask(c.method, c.params);
    const json::Value* ok = answer.find("ok");
    const json::Value* error = answer.find("error");
    ASSERT_TRUE(ok != nullptr && ok->as_bool() == false) << c.params << ": " << text(answer);
    ASSERT_TRUE(error != nullptr) << c.params;
    EXPECT_EQ(error->as_string(), c.error) << c.params;
    ASSERT_EQ(lines->lines.size(), 1u) << c.params;
    EXPECT_NE(lines->lines[0].find(std::string(c.error)), std::string::npos) << lines->lines[0];
    EXPECT_EQ(f.app.ui_state.status, mine) << c.params;
  }
  log::set_sink(before);
}

// A document file a control client opens is read away from the frames where the program runs such
// work in the background: the frame that takes the request answers nothing and holds the requests
// behind it, a later frame opens the document and answers as the command does in hand (the same
// result, its index among the documents open, the same error for a file that cannot be read), and
// only then the requests behind it, which see the document open. Its first image is the worker's.
TEST(ControlHandle, AFileOpenedIsReadAwayFromTheFramesAndAnsweredAsInHand) {
  const std::string file = (test::temp_dir() / "opened_away.quorvel").string();
  const std::string gone = (test::temp_dir() / "gone.quorvel").string();
  Fixture f;
  const auto open_params = [](const std::string& path) {
    return R"({"command": "file.open", "params": {"path": ")" + path + R"("}})";
  };
  ASSERT_TRUE(f.session.execute("file.new", js(R"({"title": "Away"})")).has_value());
  ASSERT_TRUE(f.session.execute("file.saveAs", js(R"({"path": ")" + file + R"("})")).has_value());
  ASSERT_TRUE(f.session.execute("file.new", js("{}")).has_value());
  // In hand, as without background work: the answers to match.
  const std::string in_hand = f.answer("engine.execute", open_params(file));
  const std::string failed = f.answer("engine.execute", open_params(gone));
  ASSERT_EQ(f.session.docs.size(), 3u);
  ASSERT_NE(in_hand.find(R"("index":2)"), std::string::npos) << in_hand;
  ASSERT_TRUE(f.session.execute("file.close", js(R"({"index": 2})")).has_value());

  f.app.exports.background = true;
  struct Case {
    std::string_view method;
    std::string params, want;
  };
  const Case cases[] = {
      {"engine.execute", open_params(file), in_hand},
      {"app.open", R"({"path": ")" + file + R"("})", in_hand},
      {"engine.execute", open_params(gone), failed},
  };
  for (const Case& c : cases) {
    const std::size_t before = f.session.docs.size();
    auto [open, open_reply] = ControlRequest::make(std::string(c.method), js(c.params));
    auto [list, list_reply] = ControlRequest::make("engine.execute", js(R"({"command": "document.list"})"));
    ASSERT_TRUE(f.sender.send(std::move(open)));
    ASSERT_TRUE(f.sender.send(std::move(list)));
    f.h.frame(f.host);
    const auto now = [] { return std::chrono::steady_clock::now(); };
    EXPECT_FALSE(open_reply.wait_until(now())) << c.params << ": answered in the frame that took it";
    EXPECT_FALSE(list_reply.wait_until(now())) << c.params << ": the request behind it ran first";
    EXPECT_EQ(f.session.docs.size(), before) << c.params;
    std::optional<json::Value> answer;
    for (int i = 0; i < 2000 && !answer; ++i) {
      f.h.frame(f.host);
      answer = open_reply.wait_until(now());
      if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answer) << c.params;
    EXPECT_EQ(text(*answer), c.want) << c.params;
    const bool opens = c.want == in_hand;
    ASSERT_EQ(f.session.docs.size(), before + (opens ? 1 : 0)) << c.params;
    EXPECT_EQ(f.app.ui_state.dialog.has_value(), false) << c.params << ": the client's open shows no alert";
    if (opens) {
      EXPECT_EQ(f.session.active, std::optional<std::size_t>(before)) << c.params;
      EXPECT_EQ(f.app.panes.canvas.page().first_on_worker, std::optional<std::uint64_t>(f.session.docs[before].uid));
    }
    std::optional<json::Value> listed;
    for (int i = 0; i < 50 && !listed; ++i) {
      listed = list_reply.wait_until(now());
      if (!listed) f.h.frame(f.host);
    }
    ASSERT_TRUE(listed) << c.params;
    const json::Value* docs = listed->find("result");
    ASSERT_TRUE(docs && docs->if_array()) << text(*listed);
    EXPECT_EQ(docs->if_array()->size(), f.session.docs.size()) << c.params << ": listed before the open";
    if (opens) {
      ASSERT_TRUE(f.session.execute("file.close", js("{}")).has_value());
    }
  }
}

// The frame a client's open wakes finds its answer there to take: with nothing else to draw the
// window waits for a wake, so one that came before the answer could be taken would leave the client
// waiting until some other event. The wake is held on its way here (the thread that asks for the frame
// stays in it a while), so that the frame runs at once after it, as a window with nothing else to do
// would, and must answer.
TEST(ControlHandle, TheFrameAFileOpenWakesAnswersIt) {
  const std::string file = (test::temp_dir() / "opened_woken.quorvel").string();
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", js(R"({"title": "Woken"})")).has_value());
  ASSERT_TRUE(f.session.execute("file.saveAs", js(R"({"path": ")" + file + R"("})")).has_value());
  ASSERT_TRUE(f.session.execute("file.close", js("{}")).has_value());
  f.app.exports.background = true;
  // The start screen: nothing but the open's own thread asks for a frame.
  const std::thread::id interface = std::this_thread::get_id();
  std::atomic<bool> woken{false};
  ui::detail::RepaintState& repaint = *f.h.ctx().impl().repaint;
  const auto set_wake = [&](std::function<void()> wake) {
    const std::lock_guard lock(repaint.mutex);
    repaint.wake = std::move(wake);
  };
  set_wake([&] {
    if (std::this_thread::get_id() == interface || woken.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  });
  auto [open, open_reply] =
      ControlRequest::make("engine.execute", js(R"({"command": "file.open", "params": {"path": ")" + file + R"("}})"));
  ASSERT_TRUE(f.sender.send(std::move(open)));
  f.h.frame(f.host);
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto until = now() + std::chrono::seconds(30);
  while (!woken.load() && now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(woken.load()) << "the open never asked for a frame";
  f.h.frame(f.host);
  const std::optional<json::Value> answer = open_reply.wait_until(now());
  // Its answer, in any case, before the test goes on.
  std::optional<json::Value> late = answer;
  for (int i = 0; i < 2000 && !late; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.h.frame(f.host);
    late = open_reply.wait_until(now());
  }
  set_wake(nullptr);
  EXPECT_TRUE(answer) << "the frame the open woke did not answer it";
  ASSERT_TRUE(late);
  EXPECT_EQ(late->find("ok")->as_bool(), std::optional<bool>(true)) << text(*late);
  EXPECT_EQ(f.session.docs.size(), 1u);
}

// So does the frame a render too large for one frame wakes: the wakes of other threads are held as
// well, each answered by one frame, and after the render's there is no other to answer it.
TEST(ControlHandle, TheFrameARenderWakesAnswersIt) {
  Fixture f;
  ASSERT_TRUE(f.session.execute("file.new", js(R"({"width": 100, "height": 50, "pages": 2})")).has_value());
  f.h.frame(f.host);
  const std::thread::id interface = std::this_thread::get_id();
  std::atomic<int> wakes{0};
  ui::detail::RepaintState& repaint = *f.h.ctx().impl().repaint;
  const auto set_wake = [&](std::function<void()> wake) {
    const std::lock_guard lock(repaint.mutex);
    repaint.wake = std::move(wake);
  };
  set_wake([&] {
    if (std::this_thread::get_id() == interface) return;
    wakes.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  // Some six million pixels: off the interface thread.
  auto [big, big_reply] = ControlRequest::make("ui.render", js(R"({"page": 1, "scale": 35})"));
  ASSERT_TRUE(f.sender.send(std::move(big)));
  f.h.frame(f.host);
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto until = now() + std::chrono::seconds(30);
  std::optional<json::Value> answer = big_reply.wait_until(now());
  for (int seen = 0; !answer && now() < until;) {
    if (wakes.load() == seen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    seen = wakes.load();
    f.h.frame(f.host);
    answer = big_reply.wait_until(now());
  }
  set_wake(nullptr);
  ASSERT_TRUE(answer) << "no frame woken after the render answered it";
  EXPECT_EQ(text(*answer->find("result")->find("width")), "3500") << text(*answer);
}

TEST(ControlHandle, DispatchAndTheFixedAnswers) {
  Fixture f;
  struct Case {
    std::string_view method, params, want;
  };
  const Case cases[] = {
      {"engine.execute", "{}", R"({"error":"missing `command`","ok":false})"},
      {"engine.execute", R"({"command": 5, "id": "document.list"})", R"({"ok":true,"result":[]})"},
      {"command", R"({"command": "document.list", "id": "edit.undo", "params": null})", R"({"ok":true,"result":[]})"},
      {"engine.execute", R"({"command": "no.such"})", R"({"error":"unknown command `no.such`","ok":false})"},
      {"document.inspect", "[1]",
       R"({"error":"command `document.inspect` is not available right now: no document open","ok":false})"},
      {"Engine.Execute", "{}", R"({"error":"unknown method `Engine.Execute`","ok":false})"},
      {"nope", "{}", R"({"error":"unknown method `nope`","ok":false})"},
      {"ui.menu.invoke", "{}", R"({"error":"missing `command`","ok":false})"},
      {"ui.menu.invoke", R"({"id": "window.resetShortcuts"})", R"({"ok":true,"result":{"dialog":null}})"},
      {"ui.menu.invoke", R"({"command": "window.split", "id": "x", "params": {"on": false}})",
       R"({"ok":true,"result":false})"},
      {"ui.tool.select", "{}", R"({"error":"invalid parameters for `tool.select`: unknown tool ``","ok":false})"},
      {"ui.tool.select", R"({"tool": "brush"})",
       R"({"error":"invalid parameters for `tool.select`: unknown tool `brush`","ok":false})"},
      {"ui.tool.select", R"({"tool": "type"})", R"({"ok":true,"result":{"tool":"type"}})"},
      {"ui.dialog.open", "{}", R"({"error":"missing `id`","ok":false})"},
      {"ui.dialog.open", R"({"id": 5})", R"({"error":"missing `id`","ok":false})"},
      {"ui.dialog.set", "{}", R"({"error":"no dialog open","ok":false})"},
      {"ui.dialog.confirm", "{}", R"({"error":"no dialog open","ok":false})"},
      {"ui.dialog.cancel", "{}", R"({"ok":true,"result":null})"},
      {"app.export", "{}", R"({"error":"no document open","ok":false})"},
      {"ui.render", R"({"page": -1})", R"({"error":"no document","ok":false})"},
      {"ui.key", "{}", R"({"error":"unknown or missing `key`","ok":false})"},
      {"ui.key", R"({"key": "NoSuchKey"})", R"({"error":"unknown or missing `key`","ok":false})"},
      {"ui.text", "{}", R"({"error":"missing `text`","ok":false})"},
      {"ui.text", R"({"text": "a"})",
       R"({"error":"no valid text insertion point: use text.select or text.placeCaret first","ok":false})"},
      {"ui.click", R"({"count": 0})", R"({"error":"`count` must be a positive integer","ok":false})"},
      {"ui.click", R"({"count": 1.5})", R"({"error":"`count` must be a positive integer","ok":false})"},
      {"ui.click", R"({"count": 256})", R"({"error":"`count` must be an integer from 1 through 255","ok":false})"},
      {"ui.drag", R"({"steps": 0})", R"({"error":"`steps` must be a positive integer","ok":false})"},
      {"ui.pointer", "{}", R"({"error":"missing `events`","ok":false})"},
      {"ui.pointer", R"({"events": [{"kind": "hover"}]})", R"({"error":"unknown pointer kind `hover`","ok":false})"},
      {"ui.pointer", R"({"events": [5]})", R"({"error":"unknown pointer kind ``","ok":false})"},
      {"app.save", "{}",
       R"({"error":"command `file.save` is not available right now: no document open","ok":false})"},
      {"app.open", R"({"path": 5})", R"({"error":"invalid parameters for `file.open`: missing `path`","ok":false})"},
      {"ui.set", R"({"status": "hello", "controlBar": true})", R"({"ok":true,"result":null})"},
      {"ui.set", R"({"rulers": true, "guides": true, "baselineGrid": false})", R"({"ok":true,"result":null})"},
      {"ui.set", R"({"rulers": false, "zoom": 2})", R"({"ok":true,"result":null})"},
      {"ui.set", R"({"textThreads": true, "brightness": "Light"})", R"({"ok":true,"result":true})"},
      {"ui.focus", "{}", R"({"ok":true,"result":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.answer(c.method, c.params), c.want) << c.method << " " << c.params;
  // The tool catalogue: 21 groups, the 6th, 13th and 17th empty.
  const json::Value tools = f.ask("ui.tool.list");
  const json::Array& groups = *tools.find("result")->if_array();
  ASSERT_EQ(groups.size(), 21u);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_EQ(groups[g].if_array()->empty(), g == 5 || g == 12 || g == 16) << g;
  }
  EXPECT_EQ(f.app.ui_state.status, "hello");
  EXPECT_TRUE(f.app.ui_state.control_bar);
  // The requests that failed validation queued nothing.
  EXPECT_TRUE(f.app.control_link.control_input.empty());

  // ui.resize with nothing given asks for 1440 by 900; a screenshot with "focus" false asks no focus.
  f.h.viewport_commands.clear();
  f.answer("ui.resize");
  ASSERT_FALSE(f.h.viewport_commands.empty());
  const auto* size = std::get_if<viewport_cmd::InnerSize>(&f.h.viewport_commands.back());
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->size.x, 1440.0f);
  EXPECT_EQ(size->size.y, 900.0f);
  f.h.viewport_commands.clear();
  f.ask("ui.screenshot", R"({"focus": false})");
  f.ask("ui.focus");
  std::size_t focus = 0;
  for (const ViewportCommand& c : f.h.viewport_commands) focus += std::holds_alternative<viewport_cmd::Focus>(c);
  EXPECT_EQ(focus, 1u);
}

TEST(ControlHandle, DocumentsInspectionAndRenders) {
  Fixture f;
  EXPECT_EQ(f.answer("engine.execute", R"({"command": "file.new", "params": {"pages": 2, "facingPages": false, "width": 100, "height": 50}})")
                .substr(0, 22),
            R"({"ok":true,"result":{")");
  const json::Value inspected = f.ask("ui.inspect");
  const json::Value& ui = *inspected.find("result");
  EXPECT_EQ(text(*ui.find("documents")), R"([{"dirty":false,"title":"Untitled-1"}])");
  EXPECT_EQ(text(*ui.find("activeDocument")), "0");
  EXPECT_EQ(text(*ui.find("currentPage")), "0");
  // The canvas was laid out in the frame before, below the application bar (43 points) and the tab
  // strip (28), right of the tool bar's one column and left of the older dock column and its icon
  // column (253 and 37 points): its rectangle (left, top, width, height) is the rest of the window
  // less the ruler bands, and the first spread was fitted into it.
  EXPECT_EQ(text(*ui.find("canvasRect")), "[55.0,86.0,1095.0,797.0]");
  EXPECT_EQ(text(*ui.find("view")->find("fitted")), "true");
  EXPECT_EQ(text(*ui.find("dialog")), "null");
  EXPECT_EQ(text(*ui.find("palette")), "null");
  EXPECT_EQ(text(*ui.find("window")), "[1440.0,900.0]");
  EXPECT_EQ(text(*ui.find("status")), R"("")");
  EXPECT_NE(ui.find("perf")->find("fps"), nullptr);
  // One frame answered each request: the count of frames grows by one between them.
  const auto frames_of = [](const json::Value& reply) {
    return text(*reply.find("result")->find("perf")->find("frames"));
  };
  const std::string frames_before = frames_of(inspected);
  EXPECT_EQ(frames_of(f.ask("ui.inspect")), std::to_string(std::stoull(frames_before) + 1));

  const json::Value commands = f.ask("engine.commands");
  bool saw_inspect = false;
  for (const json::Value& c : *commands.find("result")->if_array()) {
    const bool enabled = *c.find("enabled")->as_bool();
    EXPECT_EQ(c.find("disabled_reason") != nullptr, !enabled) << text(c);
    saw_inspect = saw_inspect || (c.find("id")->as_string() == "document.inspect" && enabled);
  }
  EXPECT_TRUE(saw_inspect);

  struct Case {
    std::string_view params, want;
  };
  const Case errors[] = {
      {R"({"page": -1})", "`page` must be a nonnegative integer representable as a page index"},
      {R"({"page": 1.5})", "`page` must be a nonnegative integer representable as a page index"},
      {R"({"page": 2})", "no page 2 (the document has 2 pages, indices are 0-based)"},
      {R"({"page": 0, "path": "/tmp/x.png"})", "no writer"},
      {R"({"page": 0, "scale": 0})", "`scale` must be a positive number"},
      {R"({"page": 0, "scale": -2})", "`scale` must be a positive number"},
  };
  for (const Case& c : errors) EXPECT_EQ(f.answer("ui.render", c.params), error_of(c.want)) << c.params;
  const json::Value one = *f.ask("ui.render", R"({"page": 1})").find("result");
  const json::Value two = *f.ask("ui.render", R"({"page": 1, "scale": 2})").find("result");
  EXPECT_EQ(text(*one.find("width")), "100");
  EXPECT_EQ(text(*two.find("width")), "200");
  const std::vector<std::uint8_t> png = base64::decode_lenient(*two.find("pngBase64")->as_string());
  ASSERT_GE(png.size(), 4u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 4), "\x89PNG");

  // A render too large for one frame (here some 6 million pixels) runs off the interface thread: the
  // frame that takes the request does not answer it, a later one does.
  {
    auto [big, big_reply] = ControlRequest::make("ui.render", js(R"({"page": 1, "scale": 35})"));
    ASSERT_TRUE(f.sender.send(std::move(big)));
    f.h.frame(f.host);
    EXPECT_FALSE(big_reply.wait_until(std::chrono::steady_clock::now()).has_value());
    std::optional<json::Value> answer;
    for (int i = 0; i < 2000 && !answer; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      f.h.frame(f.host);
      answer = big_reply.wait_until(std::chrono::steady_clock::now());
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(text(*answer->find("result")->find("width")), "3500") << text(*answer);
    EXPECT_EQ(text(*answer->find("result")->find("height")), "1750");
  }

  // The screenshot answers a later frame; without a path only the size.
  auto [shot, shot_reply] = ControlRequest::make("ui.screenshot", js(R"({"focus": false})"));
  auto [shot2, shot2_reply] = ControlRequest::make("ui.screenshot", js(R"({"path": "/tmp/x.png"})"));
  f.sender.send(std::move(shot));
  f.sender.send(std::move(shot2));
  f.h.frame(f.host);
  EXPECT_EQ(f.app.control_link.screenshot_counter, 2u);
  std::vector<std::uint64_t> asked;
  // Asked for no earlier than 120 ms (wall clock) and three frames after the request.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int frames = 0; asked.size() < 2 && std::chrono::steady_clock::now() < give_up; ++frames) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const FullOutput& out = f.h.frame(f.host, 0.05);
    if (frames < 2) {
      EXPECT_TRUE(out.viewport_commands.empty() ||
                  !std::holds_alternative<viewport_cmd::Screenshot>(out.viewport_commands.back()));
    }
    for (const ViewportCommand& c : out.viewport_commands) {
      if (const auto* s = std::get_if<viewport_cmd::Screenshot>(&c)) asked.push_back(s->user_data);
    }
  }
  ASSERT_EQ(asked, (std::vector<std::uint64_t>{1, 2}));
  auto image = std::make_shared<ColorImage>();
  image->width = 3;
  image->height = 2;
  image->pixels.assign(6, Color32{});
  f.h.event(event::Screenshot{2, image}).event(event::Screenshot{1, image});
  f.h.frame(f.host);
  EXPECT_EQ(text(shot_reply.wait_until(std::chrono::steady_clock::now()).value_or(json::Value())),
            R"({"ok":true,"result":{"height":2,"width":3}})");
  EXPECT_EQ(text(shot2_reply.wait_until(std::chrono::steady_clock::now()).value_or(json::Value())),
            error_of("no writer configured"));

  f.answer("app.quit");
  EXPECT_TRUE(f.app.quit_flow.quit_without_asking);
}

// The lists a client reads first: the menus as stored, the engine's commands and then the interface's.
TEST(ControlHandle, AQueuedPressHoldsItsModifiersUntilItsRelease) {
  Fixture f;
  // Frame by frame, whether the input the canvas reads has Shift down, and whether a button is.
  const auto frames = [&] {
    std::string seen;
    while (f.app.synthetic_input_pending()) {
      f.h.frame(f.host);
      seen += f.h.ctx().input().modifiers().shift ? "S" : "-";
    }
    f.h.frame(f.host);
    seen += f.h.ctx().input().modifiers().shift ? "S" : "-";
    return seen;
  };
  // A drag with Shift: the move to its start without, then its press, its 4 moves and its release all
  // with Shift, and the frame after without.
  ASSERT_EQ(f.answer("ui.drag", R"({"x": 10, "y": 10, "toX": 90, "toY": 30, "steps": 4, "shift": true})"),
            R"({"ok":true,"result":null})");
  EXPECT_EQ(frames(), "-SSSSSS-");
  // Without: none of them; a Shift-click's press and release, and nothing after.
  ASSERT_EQ(f.answer("ui.drag", R"({"x": 10, "y": 10, "toX": 90, "toY": 30, "steps": 4})"), R"({"ok":true,"result":null})");
  EXPECT_EQ(frames(), "--------");
  ASSERT_EQ(f.answer("ui.click", R"({"x": 10, "y": 10, "shift": true})"), R"({"ok":true,"result":null})");
  EXPECT_EQ(frames(), "-SS-");
  // A press whose release never comes (the queue emptied) is held no longer than the queue lasts.
  f.app.control_link.control_input = {
      event::PointerButton{Pos2{3, 4}, PointerButton::Primary, true, Modifiers{.shift = true}}};
  EXPECT_EQ(frames(), "S-");
}

// Inspection counts the synthetic input still queued, so that a client can wait until a click or drag
// has reached the frames before it acts on what the gesture left (the request's own frame delivers
// one event of a click's three).
TEST(ControlHandle, InspectionCountsQueuedInput) {
  Fixture f;
  const auto pending = [&] { return text(*f.ask("ui.inspect").find("result")->find("perf")->find("pendingInput")); };
  EXPECT_EQ(pending(), "0");
  ASSERT_EQ(f.answer("ui.click", R"({"x": 10, "y": 10})"), R"({"ok":true,"result":null})");
  EXPECT_EQ(pending(), "2");
  while (f.app.synthetic_input_pending()) f.h.frame(f.host);
  EXPECT_EQ(pending(), "0");
}

// The frame a client is told of (perf.frameMs, perf.slowestMs) is the whole frame: its logic step,
// which runs the control requests, the files landed and the shortcuts, as well as its interface pass;
// and once the window has ended it, the window's own time for it, its drawing included.
TEST(ControlHandle, TheSlowestFrameIsTheWholeFrame) {
  Fixture f;
  f.h.settle(f.host);
  const auto perf = [&](const char* key, std::string_view params = "{}") {
    const json::Value answer = f.ask("ui.inspect", params);
    const json::Value* v = answer.find("result") ? answer.find("result")->find("perf") : nullptr;
    return v && v->find(key) ? v->find(key)->as_f64().value_or(-1) : -1;
  };
  (void)perf("slowestMs", R"({"resetSlowest": true})");
  ASSERT_EQ(f.answer("ui.slowFrames", R"({"frames": 1, "ms": 60})"), R"({"ok":true,"result":null})");
  f.h.frame(f.host);  // its logic step takes the 60 ms
  EXPECT_GE(perf("slowestMs"), 60.0);
  f.host.frame_ended(f.h.ctx(), 250.0);
  EXPECT_EQ(perf("frameMs"), 250.0);
  EXPECT_EQ(perf("slowestMs"), 250.0);
}

// Between frames the questions that need no frame are answered from what the last frame left, in the
// order they came, while nothing waits on a frame: no pass runs and the count of frames stands. The first
// request that needs a frame stops the answers, and the next frame carries it out before the rest. A
// frame is owed, and the question goes to it, while queued input waits and after a frame that ran a
// request other than a question (the frame after it shows what it changed).
TEST(ControlHandle, InspectionIsAnsweredBetweenFramesUntilARequestNeedsAFrame) {
  struct Case {
    std::string_view before;  // a request answered in the frame before
    std::vector<std::pair<std::string_view, std::string_view>> requests;  // method, params
    std::size_t answered_between;  // how many of the requests are answered without a frame
  };
  const Case cases[] = {
      {"", {{"ui.inspect", "{}"}, {"ui.inspect", R"({"resetSlowest": true})"}}, 2},
      {"", {{"ui.inspect", "{}"}, {"ui.set", R"({"status": "set"})"}, {"ui.inspect", "{}"}}, 1},
      {"", {{"ui.inspect", R"({"frame": true})"}, {"ui.inspect", "{}"}}, 0},
      {"ui.inspect", {{"ui.inspect", "{}"}}, 1},
      {"ui.click", {{"ui.inspect", "{}"}}, 0},
      {"ui.menu.list", {{"ui.inspect", "{}"}}, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The first frames ask for the next at once (the interface set up, then drawn for the first time),
    // and a window runs them before it has nothing else to do.
    f.h.settle(f.host);
    if (!c.before.empty()) {
      const std::string_view params = c.before == "ui.click" ? R"({"x": 10, "y": 10})" : "{}";
      ASSERT_EQ(f.answer(c.before, params).substr(0, 10), R"({"ok":true)") << c.before;
    }
    const std::uint64_t frames = f.app.frame_state.frames;
    std::vector<ReplyReceiver> replies;
    for (const auto& [method, params] : c.requests) {
      auto [request, reply] = ControlRequest::make(std::string(method), js(params));
      ASSERT_TRUE(f.sender.send(std::move(request)));
      replies.push_back(std::move(reply));
    }
    const auto now = [] { return std::chrono::steady_clock::now(); };
    EXPECT_EQ(f.app.answer_between_frames(f.h.ctx()), c.answered_between == c.requests.size());
    EXPECT_EQ(f.app.frame_state.frames, frames) << "no pass ran";
    for (std::size_t i = 0; i < replies.size(); ++i) {
      std::optional<json::Value> answer = replies[i].wait_until(now());
      EXPECT_EQ(answer.has_value(), i < c.answered_between) << i;
      if (!answer) continue;
      EXPECT_EQ(text(*answer->find("result")->find("perf")->find("frames")), std::to_string(frames)) << i;
      EXPECT_EQ(text(*answer->find("result")->find("perf")->find("idle")), "true") << i;
    }
    // The frame after answers the rest, in their order, as answers of a frame.
    f.h.frame(f.host);
    for (std::size_t i = c.answered_between; i < replies.size(); ++i) {
      std::optional<json::Value> answer = replies[i].wait_until(now());
      ASSERT_TRUE(answer.has_value()) << i;
      EXPECT_EQ(text(*answer->find("ok")), "true") << i;
      if (const json::Value* perf = answer->find("result")->find("perf")) {
        EXPECT_EQ(text(*perf->find("frames")), std::to_string(frames + 1)) << i;
        EXPECT_EQ(text(*perf->find("idle")), "false") << i;
      }
    }
    if (std::ranges::any_of(c.requests, [](const auto& r) { return r.first == "ui.set"; })) {
      EXPECT_EQ(f.app.ui_state.status, "set");
    }
  }
}

// A new picture is left undrawn when the next frame would draw over it at once: a request waits that a
// frame carries out (one held back between frames among them). A question for ui.inspect does not: it
// is answered between frames and changes nothing, so the picture it waits beside is drawn.
TEST(ControlHandle, OnlyAWaitingRequestThatIsNoQuestionSupersedesThePicture) {
  struct Case {
    std::vector<std::string_view> waiting;  // methods sent after the frame
    bool between;                           // then answered between frames as far as they go
    bool superseded;
  };
  const Case cases[] = {
      {{}, false, false},
      {{"ui.inspect"}, false, false},
      {{"ui.inspect", "ui.inspect"}, false, false},
      {{"ui.set"}, false, true},
      {{"ui.inspect", "ui.set"}, false, true},
      {{"ui.set", "ui.inspect"}, false, true},
      {{"ui.inspect", "ui.inspect"}, true, false},
      {{"ui.inspect", "ui.set"}, true, true},  // the ui.set held back for the next frame
  };
  for (const Case& c : cases) {
    Fixture f;
    f.h.settle(f.host);
    std::vector<ReplyReceiver> replies;
    for (std::string_view method : c.waiting) {
      auto [request, reply] = ControlRequest::make(std::string(method), js(method == "ui.set" ? R"({"status": "set"})" : "{}"));
      ASSERT_TRUE(f.sender.send(std::move(request)));
      replies.push_back(std::move(reply));
    }
    if (c.between) (void)f.app.answer_between_frames(f.h.ctx());
    EXPECT_EQ(f.app.control_request_waiting(), c.superseded) << c.waiting.size() << " waiting, between " << c.between;
    // The frame that carries them out leaves nothing waiting.
    f.h.frame(f.host);
    EXPECT_FALSE(f.app.control_request_waiting()) << c.waiting.size() << " waiting, between " << c.between;
  }
}

// A frame that took in input from the window system asks for the next at once (the toolkit settles
// hover and press states a frame later, and a release that came with its press is held for it); a
// window may pace that frame a display frame on. A question in between goes to that frame: answered
// from the last one it would call the window idle while the release has still to be taken in.
TEST(ControlHandle, InspectionBetweenFramesWaitsForTheFrameTheLastOneAskedFor) {
  struct Case {
    const char* what;
    std::function<void(testing::Harness&)> input;  // given to the frame before the question
    bool waits;
  };
  const Pos2 at{700, 450};
  const Case cases[] = {
      {"no input", [](testing::Harness&) {}, false},
      {"a pointer move", [&](testing::Harness& h) { h.move_to(at); }, true},
      {"a press with its release", [&](testing::Harness& h) { h.move_to(at).press(at).release(at); }, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.h.settle(f.host);
    c.input(f.h);
    f.h.frame(f.host);
    const std::uint64_t frames = f.app.frame_state.frames;
    auto [request, reply] = ControlRequest::make("ui.inspect", js("{}"));
    ASSERT_TRUE(f.sender.send(std::move(request)));
    EXPECT_EQ(f.app.answer_between_frames(f.h.ctx()), !c.waits) << c.what;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    std::optional<json::Value> answer = reply.wait_until(now());
    EXPECT_EQ(answer.has_value(), !c.waits) << c.what;
    if (!answer) {
      f.h.frame(f.host);
      answer = reply.wait_until(now());
      ASSERT_TRUE(answer.has_value()) << c.what;
    }
    const json::Value* perf = answer->find("result")->find("perf");
    ASSERT_NE(perf, nullptr) << c.what;
    EXPECT_EQ(text(*perf->find("idle")), c.waits ? "false" : "true") << c.what;
    EXPECT_EQ(text(*perf->find("frames")), std::to_string(frames + (c.waits ? 1 : 0))) << c.what;
  }
}

// Inspection says whether the canvas's page image has work still to come, so that a client comparing
// pictures of the window waits for it rather than for a time.
TEST(ControlHandle, InspectionTellsPageWorkStillToCome) {
  Fixture f;
  const auto page_work = [&] { return text(*f.ask("ui.inspect").find("result")->find("perf")->find("pageWork")); };
  EXPECT_EQ(page_work(), "false");
  CanvasCache& cache = f.app.panes.canvas;
  canvas::PageTexture& page = cache.page();
  struct Case {
    const char* what;
    void (*set)(CanvasCache&, canvas::PageTexture&, bool);
  };
  const Case cases[] = {
      {"a whole render asked for", [](CanvasCache& c, canvas::PageTexture&, bool on) { c.stale = on; }},
      {"a render on the worker",
       [](CanvasCache&, canvas::PageTexture& p, bool on) {
         p.pending = on ? std::optional<canvas::PageTexture::Pending>(canvas::PageTexture::Pending{}) : std::nullopt;
       }},
      {"a patch on the worker",
       [](CanvasCache&, canvas::PageTexture& p, bool on) {
         p.pending_patch =
             on ? std::optional<canvas::PageTexture::PendingPatch>(canvas::PageTexture::PendingPatch{}) : std::nullopt;
       }},
      {"part of the image older",
       [](CanvasCache&, canvas::PageTexture& p, bool on) {
         p.fresh = on ? std::optional<canvas::PageTexture::Fresh>(canvas::PageTexture::Fresh{}) : std::nullopt;
       }},
  };
  for (const Case& c : cases) {
    c.set(cache, page, true);
    EXPECT_EQ(page_work(), "true") << c.what;
    c.set(cache, page, false);
    EXPECT_EQ(page_work(), "false") << c.what;
  }
  // The story a patch drew from its composition in part, still to be set whole on the worker: work to
  // come once the patch has come back (the worker sets it next), until it is made or the next patch
  // takes it over; a patch that never came back (dropped for a newer job) owes nothing that will come.
  using Owed = canvas::PageTexture::WholeOwed;
  struct Step {
    bool handed_back;
    int step;
    const char* work;
  };
  for (const Step& s : {Step{true, Owed::kWaiting, "true"}, Step{true, Owed::kSetting, "true"},
                        Step{true, Owed::kMade, "false"}, Step{true, Owed::kTaken, "false"},
                        Step{false, Owed::kWaiting, "false"}}) {
    page.whole_owed = Owed{{}, {}, std::make_shared<std::atomic<int>>(s.step), s.handed_back};
    EXPECT_EQ(page_work(), s.work) << s.handed_back << " " << s.step;
  }
  page.whole_owed.reset();
  EXPECT_EQ(page_work(), "false");
  // With no document open the canvas's step does not run: what it waited for is dropped by the frame
  // that shows the start screen, rather than counting as work to come until a document is shown.
  page.pending = canvas::PageTexture::Pending{};
  page.fresh = canvas::PageTexture::Fresh{};
  EXPECT_EQ(page_work(), "true");  // answered before that frame drew
  EXPECT_EQ(page_work(), "false");
  EXPECT_FALSE(page.pending);
  EXPECT_FALSE(page.fresh);
}

// The drawn widgets say which the pointer is over, and none once the pointer has left the window: a
// client that moved the pointer away can wait for a frame with nothing hovered before a picture.
TEST(ControlHandle, DrawnWidgetsSayWhatThePointerIsOverUntilItLeaves) {
  Fixture f;
  (void)f.ask("ui.widgets");  // the record starts with the first request, answered empty
  const auto it = std::ranges::find_if(f.h.widgets(), [](const WidgetRecord& w) {
    return w.role == WidgetRole::Button && w.state.enabled && w.rect.width() > 4 && w.rect.height() > 4;
  });
  ASSERT_NE(it, f.h.widgets().end());
  const WidgetRecord button = *it;
  const auto hovered = [&] {
    std::vector<std::string> out;
    const json::Value answer = f.ask("ui.widgets");
    const json::Array* records = answer.find("result") ? answer.find("result")->if_array() : nullptr;
    if (records == nullptr) return std::vector<std::string>{"no widgets"};
    for (const json::Value& w : *records) {
      if (const json::Value* h = w.find("hovered"); h && text(*h) == "true") out.push_back(text(*w.find("label")));
    }
    return out;
  };
  EXPECT_EQ(hovered(), std::vector<std::string>{});
  f.h.move_to(button.rect.center());
  f.h.frame(f.host);
  EXPECT_EQ(hovered(), std::vector<std::string>{text(json::Value(button.label))}) << button.label;
  f.h.event(event::PointerGone{});
  f.h.frame(f.host);
  EXPECT_EQ(hovered(), std::vector<std::string>{}) << button.label;
}

TEST(ControlHandle, UiSetPagesCountFromOne) {
  Fixture f;
  ASSERT_EQ(f.answer("engine.execute", R"({"command": "file.new", "params": {"pages": 5, "facingPages": false}})").substr(0, 10),
            R"({"ok":true)");
  for (int i = 0; i < 4; ++i) f.h.frame(f.host);  // the canvas is laid out and the view fitted
  const auto current = [&] { return text(*f.ask("ui.inspect").find("result")->find("currentPage")); };
  struct Case {
    std::string_view params, page;
  };
  // Each request is answered null; a page past the last, or one that is no page number, stays where
  // the view was.
  const Case cases[] = {{R"({"page": 3})", "2"},        {R"({"page": 0})", "0"},
                        {R"({"page": 5})", "4"},        {R"({"page": 1})", "0"},
                        {R"({"page": 4})", "3"},        {R"({"page": 6})", "3"},
                        {R"({"page": 18446744073709551615})", "3"}, {R"({"page": 1e300})", "3"},
                        {R"({"page": -2})", "3"},       {R"({"page": 2.5})", "3"},
                        {R"({"page": "2"})", "3"}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.answer("ui.set", c.params), R"({"ok":true,"result":null})") << c.params;
    f.h.frame(f.host);
    EXPECT_EQ(current(), c.page) << c.params;
  }
  // The view stays finite whatever the zoom asked for.
  for (std::string_view zoom : {"0", "-3", "1e308"}) {
    f.ask("ui.set", "{\"zoom\": " + std::string(zoom) + "}");
    f.h.frame(f.host);
    const json::Value view = *f.ask("ui.inspect").find("result")->find("view");
    EXPECT_EQ(text(view).find("null"), std::string::npos) << zoom << " " << text(view);
  }
}

TEST(ControlHandle, MenuAndCommandLists) {
  Fixture f;
  const json::Value menus = f.ask("ui.menu.list");
  const json::Array& list = *menus.find("result")->if_array();
  ASSERT_EQ(list.size(), 9u);
  std::string shape;
  for (const json::Value& m : list) {
    shape += text((*m.if_array())[0]) + std::to_string((*m.if_array())[1].if_array()->size());
  }
  EXPECT_EQ(shape, R"("File"32"Edit"56"Layout"23"Type"124"Object"117"Table"33"View"70"Window"44"Help"10)");
  EXPECT_EQ(text((*(*list[6].if_array())[1].if_array())[2]),
            R"("ui:view.proofSetup|Working CMYK|{\"target\": \"workingCmyk\"}")");
  // As stored: a title translated in a context of its own is still ">" and the title alone.
  EXPECT_EQ(text((*(*list[7].if_array())[1].if_array())[0]), R"(">Arrange")");

  const json::Value all = f.ask("engine.commands");
  const json::Array& commands = *all.find("result")->if_array();
  const std::size_t engine = f.session.commands().size();
  ASSERT_EQ(commands.size(), engine + 127);
  EXPECT_EQ(commands[engine - 1].find("ui"), nullptr);
  for (std::size_t i = engine; i < commands.size(); ++i) {
    ASSERT_NE(commands[i].find("ui"), nullptr);
    EXPECT_EQ(text(*commands[i].find("ui")), "true");
    EXPECT_EQ(commands[i].find("menu"), nullptr);
  }
  EXPECT_EQ(text(commands[engine]),
            R"({"enabled":true,"id":"app.newDocumentDialog","label":"New Document…","params":"{}","shortcut":"Cmd+N","ui":true})");
  EXPECT_EQ(text(*commands[engine + 7].find("shortcut")), "null");
}

// A dialog opened, filled, confirmed and cancelled by a client, as the interface would.
TEST(ControlHandle, DialogOpenSetConfirmCancel) {
  Fixture f;
  EXPECT_EQ(f.answer("ui.dialog.open", R"({"id": "goToPage", "fields": {"page": "4"}})"),
            R"({"ok":true,"result":{"fields":{"page":"4"},"id":"goToPage"}})");
  EXPECT_EQ(f.answer("ui.dialog.set", R"({"value": 1})"), R"({"error":"missing `field`","ok":false})");
  EXPECT_EQ(f.answer("ui.dialog.set", R"({"field": "page"})"),
            R"({"ok":true,"result":{"fields":{"page":null},"id":"goToPage"}})");
  EXPECT_EQ(text(*f.ask("ui.inspect").find("result")->find("dialog")), R"({"fields":{"page":null},"id":"goToPage"})");
  EXPECT_EQ(f.answer("ui.dialog.cancel"), R"({"ok":true,"result":null})");
  EXPECT_EQ(text(*f.ask("ui.inspect").find("result")->find("dialog")), "null");

  EXPECT_EQ(f.answer("ui.dialog.open", R"({"id": "newDocument"})").substr(0, 39), R"({"ok":true,"result":{"fields":{"bleed":)");
  EXPECT_NE(f.answer("ui.dialog.set", R"({"field": "width", "value": "210mm"})").find(R"("width":"210mm")"),
            std::string::npos);
  EXPECT_EQ(f.answer("ui.dialog.confirm").substr(0, 11), R"({"ok":true,)");
  ASSERT_EQ(f.session.docs.size(), 1u);
  EXPECT_NEAR(f.session.active_doc()->document->spreads[0]->pages[0].width, 595.276, 1e-3);
  EXPECT_EQ(text(*f.ask("ui.inspect").find("result")->find("dialog")), "null");

  // A form put back after its command failed, then a search change of Find/Change.
  EXPECT_EQ(f.answer("ui.dialog.open", R"({"id": "cmd:no.such"})"), R"({"ok":true,"result":{"fields":{},"id":"cmd:no.such"}})");
  EXPECT_EQ(f.answer("ui.dialog.confirm"), R"({"error":"unknown command `no.such`","ok":false})");
  EXPECT_EQ(text(*f.ask("ui.inspect").find("result")->find("dialog")),
            R"({"fields":{"status":"unknown command `no.such`"},"id":"cmd:no.such"})");
  f.session.find = FindContext::of(f.session.docs[0]);
  EXPECT_EQ(f.answer("ui.dialog.open", R"({"id": "findChange"})").substr(0, 12), R"({"ok":true,")");
  EXPECT_FALSE(f.session.find);
  f.session.find = FindContext::of(f.session.docs[0]);
  (void)f.answer("ui.dialog.set", R"({"field": "find", "value": "x"})");
  EXPECT_TRUE(f.session.find);
  (void)f.answer("ui.dialog.set", R"({"field": "scope", "value": "story"})");
  EXPECT_FALSE(f.session.find);
}

// ui.text with a caret in a story and no text field or dialog open types through "text.insert".
TEST(ControlHandle, TextAtTheCaretGoesThroughTextInsert) {
  Fixture f;
  f.answer("engine.execute", R"({"command": "file.new"})");
  const json::Value made = f.ask(
      "engine.execute",
      R"({"command": "frame.create", "params": {"rect": [36, 36, 300, 200], "content": "text", "text": "ab"}})");
  const std::string frame = text(*made.find("result")->find("id"));
  EXPECT_EQ(f.answer("engine.execute", R"({"command": "text.placeCaret", "params": {"frame": )" + frame +
                                           R"(, "point": [37, 37]}})")
                .substr(0, 12),
            R"({"ok":true,")");
  EXPECT_EQ(f.answer("ui.text", R"({"text": "Z"})").substr(0, 12), R"({"ok":true,")");
  EXPECT_TRUE(f.app.control_link.control_input.empty());
  const json::Value inspected = f.ask("document.inspect");
  EXPECT_EQ(text(*(*inspected.find("result")->find("stories")->if_array())[0].find("preview")), "\"Zab\"");
}

// Text typed into a focused field arrives as typing; a copy stroke injected there leaves the user's
// clipboard alone, where the same stroke by the user changes it.
TEST(ControlHandle, InjectedTextReachesTheFocusedFieldAndItsCopiesNotTheClipboard) {
  Fixture f;
  f.app.file_picking.path_picker = ImportRequest{std::nullopt, "open"};
  for (int i = 0; i < 3; ++i) f.h.frame(f.host);
  ASSERT_TRUE(f.h.ctx().text_input_focused());
  EXPECT_EQ(f.answer("ui.text", R"({"text": "abc"})"), R"({"ok":true,"result":null})");
  for (int i = 0; i < 3; ++i) f.h.frame(f.host);
  EXPECT_EQ(f.app.file_picking.path_picker_text, "abc");

  EXPECT_EQ(f.answer("ui.key", R"({"key": "C", "ctrl": true})"), R"({"ok":true,"result":null})");
  for (int i = 0; i < 4; ++i) f.h.frame(f.host);
  EXPECT_TRUE(f.app.control_link.control_input.empty());
  EXPECT_EQ(f.h.clipboard, std::nullopt);
  // Links and other output of such a frame still go out.
  f.app.widgets.about = [](DesignApp&, Context& c) { c.open_url("https://example.org/"); };
  f.answer("ui.key", R"({"key": "C", "ctrl": true})");
  f.h.frame(f.host);
  f.app.widgets.about = nullptr;
  EXPECT_EQ(f.h.clipboard, std::nullopt);
  EXPECT_FALSE(f.h.opened_urls.empty());

  Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  f.h.key(Key::C, ctrl);
  for (int i = 0; i < 3; ++i) f.h.frame(f.host);
  EXPECT_EQ(f.h.clipboard, std::optional<std::string>("abc"));
}

// A screenshot is taken in the third frame from its request however long the first two take: the
// frames before it have not yet drawn what the requests before it changed.
TEST(ControlHandle, AScreenshotWaitsForTheThirdFrameNotOnlyForTime) {
  Fixture f;
  const auto shoots = [](const FullOutput& out) {
    return std::any_of(out.viewport_commands.begin(), out.viewport_commands.end(), [](const ViewportCommand& c) {
      return std::holds_alternative<viewport_cmd::Screenshot>(c);
    });
  };
  auto [shot, reply] = ControlRequest::make("ui.screenshot", js(R"({"focus": false})"));
  f.sender.send(std::move(shot));
  EXPECT_FALSE(shoots(f.h.frame(f.host)));  // the request's own frame
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(shoots(f.h.frame(f.host, 0.2)));  // past the 120 ms wait, but only the second frame
  EXPECT_TRUE(shoots(f.h.frame(f.host)));
}

// While a screenshot waits, its first three frames come a frame's time apart and then the one at the
// end of its 120 ms, not a pass every 16 ms between; the picture asked for is then awaited at 16 ms.
TEST(ControlHandle, AScreenshotAsksForTheFrameAtTheEndOfItsWait) {
  Fixture f;
  auto [shot, reply] = ControlRequest::make("ui.screenshot", js(R"({"focus": false})"));
  f.sender.send(std::move(shot));
  const auto began = std::chrono::steady_clock::now();
  const auto after = [](const FullOutput& out) { return out.repaint_after.value_or(-1.0); };
  EXPECT_LE(after(f.h.frame(f.host)), 0.016);  // the request's own frame
  EXPECT_LE(after(f.h.frame(f.host)), 0.016);
  const double third = after(f.h.frame(f.host));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (waited < 0.06) {  // a machine slow enough to be near the end of the wait shows nothing here
    EXPECT_GT(third, 0.03) << "waited " << waited << " s";
    EXPECT_LE(third, 0.12);
  }
}

// While the frame before showed a document's pages blank, its first image still to come from the
// worker, a screenshot waits for the image rather than taking the blank pages; for a few seconds at
// most, after which it is taken whatever the pages show.
TEST(ControlHandle, AScreenshotWaitsForPagesShownBlank) {
  Fixture f;
  const auto shoots = [](const FullOutput& out) {
    return std::any_of(out.viewport_commands.begin(), out.viewport_commands.end(), [](const ViewportCommand& c) {
      return std::holds_alternative<viewport_cmd::Screenshot>(c);
    });
  };
  // As the canvas marks a frame that drew the pages blank (the frame's logic counts it on first).
  const auto blank_frame = [&] {
    f.app.frame_state.blank_pages_frame = f.app.frame_state.frames;
    return shoots(f.h.frame(f.host));
  };
  auto [shot, reply] = ControlRequest::make("ui.screenshot", js(R"({"focus": false})"));
  f.sender.send(std::move(shot));
  EXPECT_FALSE(blank_frame());
  EXPECT_FALSE(blank_frame());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(blank_frame());  // the third frame, past the 120 ms wait: the pages are blank
  EXPECT_FALSE(blank_frame());
  EXPECT_TRUE(shoots(f.h.frame(f.host)));  // the image came in the frame before

  auto [later, later_reply] = ControlRequest::make("ui.screenshot", js(R"({"focus": false})"));
  f.sender.send(std::move(later));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(blank_frame());
  ASSERT_EQ(f.app.control_link.screenshot_queue.size(), 1u);
  f.app.control_link.screenshot_queue[0].not_before = steady_ms() - 6000;  // as if the image never came
  EXPECT_TRUE(blank_frame());
}

// A screenshot no frame answers within 8 s gets the expiry answer; its image, coming later, is dropped.
TEST(ControlHandle, AScreenshotWithoutAFrameExpires) {
  Fixture f;
  auto [shot, reply] = ControlRequest::make("ui.screenshot", js("{}"));
  f.sender.send(std::move(shot));
  f.h.frame(f.host);
  ASSERT_EQ(f.app.control_link.screenshot_replies.size(), 1u);
  EXPECT_NEAR(f.app.control_link.screenshot_replies[0].deadline - steady_ms(), 8000.0, 1000.0);
  f.app.control_link.screenshot_replies[0].deadline =
      steady_ms();  // as if 8 s had passed without a frame shown
  f.h.frame(f.host);
  EXPECT_EQ(text(reply.wait_until(std::chrono::steady_clock::now()).value_or(json::Value())),
            error_of("no frame was presented (screen locked or window hidden); use ui.render"));
  EXPECT_TRUE(f.app.control_link.screenshot_replies.empty());
  auto image = std::make_shared<ColorImage>();
  image->width = image->height = 1;
  image->pixels.assign(1, Color32{});
  f.h.event(event::Screenshot{1, image});
  f.h.frame(f.host);
  EXPECT_TRUE(f.app.control_link.screenshot_replies.empty());
}

// Ctrl with a key is the command modifier, as the window's own keyboard gives it off macOS: Ctrl+Z
// undoes, and does not pick the Zoom tool that Z alone stands for.
TEST(ControlHandle, CtrlKeysAreTheCommandModifier) {
  Fixture f;
  f.answer("engine.execute", R"({"command": "file.new"})");
  const json::Value made = f.ask("engine.execute", R"({"command": "frame.create", "params": {"rect": [10, 10, 90, 90]}})");
  const json::Value* id = made.find("result") ? made.find("result")->find("id") : nullptr;
  ASSERT_NE(id, nullptr) << text(made);
  f.answer("engine.execute",
           R"({"command": "transform.move", "params": {"ids": [)" + text(*id) + R"(], "dx": 10, "dy": 0}})");
  ASSERT_EQ(f.session.active_doc()->history.undo.size(), 2u);
  ASSERT_EQ(f.answer("ui.key", R"({"key": "Z", "ctrl": true})"), R"({"ok":true,"result":null})");
  for (int i = 0; i < 3; ++i) f.h.frame(f.host);
  EXPECT_EQ(f.session.active_doc()->history.undo.size(), 1u);
  EXPECT_EQ(f.session.tool->id(), "selection");
}

TEST(ControlHandle, QueuedInputArrivesInBatches) {
  Fixture f;
  EXPECT_EQ(f.answer("ui.key", R"({"key": "return"})"), R"({"ok":true,"result":null})");
  EXPECT_EQ(f.app.control_link.control_input.size(),
            2u);  // queued in the request's frame, delivered in the next
  f.h.frame(f.host);
  EXPECT_EQ(f.app.control_link.control_input.size(), 0u);
  struct KeyCase {
    std::string_view name;
    Key key;
  };
  for (const KeyCase& c : {KeyCase{"Enter", Key::Enter}, KeyCase{"RETURN", Key::Enter}, KeyCase{"Esc", Key::Escape},
                           KeyCase{"escape", Key::Escape}, KeyCase{"Up", Key::ArrowUp}, KeyCase{"F6", Key::F6},
                           KeyCase{"w", Key::W}, KeyCase{"f6", Key::F6}, KeyCase{"arrowleft", Key::ArrowLeft}}) {
    f.app.control_link.control_input.clear();
    auto [r, reply] = ControlRequest::make("ui.key", js(std::string(R"({"key": ")") + std::string(c.name) + "\"}"));
    ASSERT_EQ(text(std::get<json::Value>(handle_request(f.app, f.h.ctx(), r))), R"({"ok":true,"result":null})");
    ASSERT_EQ(f.app.control_link.control_input.size(), 2u) << c.name;
    EXPECT_EQ(std::get<event::Key>(f.app.control_link.control_input[0]).key, c.key) << c.name;
  }
  f.app.control_link.control_input.clear();

  // A click of count 2: move, press, release, press, release; a drag's 8 moves end at its end point.
  auto queued = [&](std::string_view method, std::string_view params) {
    f.app.control_link.control_input.clear();
    auto [r, reply] = ControlRequest::make(std::string(method), js(params));
    handle_request(f.app, f.h.ctx(), r);
    std::string kinds;
    for (const Event& e : f.app.control_link.control_input) {
      if (std::holds_alternative<event::PointerMoved>(e)) kinds += "m";
      if (const auto* b = std::get_if<event::PointerButton>(&e)) kinds += b->pressed ? "P" : "R";
    }
    return kinds;
  };
  EXPECT_EQ(queued("ui.click", R"({"x": 5, "y": 6, "count": 2})"), "mPRPR");
  EXPECT_EQ(queued("ui.drag", R"({"x": 0, "y": 0, "toX": 80, "toY": 40})"), "mPmmmmmmmmR");
  const auto& last_move = std::get<event::PointerMoved>(f.app.control_link.control_input[9]);
  EXPECT_EQ(last_move.pos.x, 80.0f);
  EXPECT_EQ(last_move.pos.y, 40.0f);

  // The pending-event limit: 10,000 queued take one more click (3 events), not a second.
  f.app.control_link.control_input.assign(10000, event::Text{'x'});
  auto [c1, r1] = ControlRequest::make("ui.click", js("{}"));
  EXPECT_EQ(text(std::get<json::Value>(handle_request(f.app, f.h.ctx(), c1))), R"({"ok":true,"result":null})");
  EXPECT_EQ(text(std::get<json::Value>(handle_request(f.app, f.h.ctx(), c1))),
            error_of("pointer input would exceed the 10003 pending-event limit"));
  EXPECT_EQ(text(std::get<json::Value>(handle_request(f.app, f.h.ctx(), ControlRequest::make("ui.move", js("{}")).first))),
            error_of("pointer input would exceed the 10003 pending-event limit"));
  EXPECT_EQ(f.app.control_link.control_input.size(), 10003u);
  f.app.control_link.control_input.clear();

  // A key with the command modifier and a text: its press and release go in one frame, the text in the
  // next.
  f.app.control_link.control_input.clear();
  ASSERT_EQ(f.answer("ui.key", R"({"key": "A", "cmd": true, "text": "x"})"), R"({"ok":true,"result":null})");
  ASSERT_EQ(f.app.control_link.control_input.size(), 3u);
  {
    RawInput first, second;
    f.app.raw_input_hook(f.h.ctx(), first);
    f.app.raw_input_hook(f.h.ctx(), second);
    ASSERT_EQ(first.events.size(), 2u);
    EXPECT_TRUE(std::get<event::Key>(first.events[0]).modifiers.command);
    EXPECT_TRUE(std::get<event::Key>(first.events[1]).modifiers.mac_cmd);
    EXPECT_FALSE(std::get<event::Key>(first.events[1]).pressed);
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(std::get<event::Text>(second.events[0]).code_point, U'x');
  }

  // Delivery: a pointer event alone with a move to its point before it; a key stroke whole.
  f.app.control_link.control_input = {
      event::PointerButton{Pos2{3, 4}, PointerButton::Primary, true, {}}, event::Key{Key::A, true, false, {}},
      event::Text{'a'}, event::Key{Key::A, false, false, {}}, event::Key{Key::B, true, false, {}}};
  RawInput input;
  f.app.raw_input_hook(f.h.ctx(), input);
  ASSERT_EQ(input.events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::PointerMoved>(input.events[0]));
  input.events.clear();
  f.app.raw_input_hook(f.h.ctx(), input);
  EXPECT_EQ(input.events.size(), 3u);
  input.events.clear();
  f.app.raw_input_hook(f.h.ctx(), input);
  EXPECT_EQ(input.events.size(), 1u);
  EXPECT_TRUE(f.app.control_link.control_input.empty());

  // ui.pointer with no events answers the selection and the tool, and no cursor.
  EXPECT_EQ(f.answer("ui.pointer", R"({"events": []})"),
            R"({"error":"command `document.inspect` is not available right now: no document open","ok":false})");
  f.answer("engine.execute", R"({"command": "file.new"})");
  f.app.panes.canvas_rect.reset();  // as before the first frame has drawn the canvas
  EXPECT_EQ(f.answer("ui.pointer", R"({"events": [{"kind": "down", "space": "screen"}]})"), error_of("no canvas yet"));
  const json::Value pointed = f.ask("ui.pointer", R"({"events": [], "mods": {"shift": 1}})");
  EXPECT_EQ(text(*pointed.find("result")->find("cursor")), "null");
  EXPECT_EQ(text(*pointed.find("result")->find("tool")), "\"selection\"");
}

}  // namespace
}  // namespace qv::ui::control
