// The dialogs: one frame of the host drawing a generated form of ten fields (the backdrop, the title,
// the body's grid of text boxes, drop-downs and check boxes, the button row; aim under 0.5 ms beside
// an empty frame), and the fields of every argument description in the command registry (aim under
// 1 ms for the whole registry), one frame of the New Cross-Reference dialog over a story of a
// thousand or of a hundred thousand paragraphs (the two alike, and under 0.5 ms), and one frame of
// Keyboard Shortcuts listing every command.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "themed_frames.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/command_form.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/state.hpp"

namespace {

using namespace qv;

// The first registered command whose form has exactly ten fields; empty when none has.
std::string ten_field_command(const Session& session) {
  for (const CommandSpec& spec : session.registry()) {
    if (ui::dialogs::command_fields(spec.params).size() == 10) return std::string(spec.name);
  }
  return {};
}

// Frames of the host with the form open (range 1) or with no dialog (range 0), over a document.
void BM_DialogHostFrame(benchmark::State& state) {
  Session session;
  (void)session.execute("file.new", json::Object());
  ui::DesignApp app(session, {});
  const std::string command = ten_field_command(session);
  if (command.empty()) {
    state.SkipWithError("no command with a ten-field form");
    return;
  }
  bench::Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect) {
    if (state.range(0) != 0 && !app.ui_state.dialog) ui::dialogs::set_dialog(app, ui::Dialog::new_("cmd:" + command));
    ui::dialogs::show(app, c);
  };
  // The body takes the size it measured in an earlier frame.
  for (int i = 0; i < 5; ++i) f.frame();
  for (auto _ : state) f.frame();
  if (state.range(0) != 0 && !app.ui_state.dialog) state.SkipWithError("the form closed");
  state.SetLabel(state.range(0) != 0 ? "cmd:" + command : "no dialog");
}
BENCHMARK(BM_DialogHostFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// command_fields over every description the registry holds; the field count is the work's check.
void BM_CommandFieldsOfRegistry(benchmark::State& state) {
  Session session;
  const auto specs = session.registry();
  std::int64_t fields = 0;
  for (auto _ : state) {
    fields = 0;
    for (const CommandSpec& spec : specs) fields += static_cast<std::int64_t>(ui::dialogs::command_fields(spec.params).size());
    benchmark::DoNotOptimize(fields);
  }
  state.counters["commands"] = static_cast<double>(specs.size());
  state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_CommandFieldsOfRegistry)->Unit(benchmark::kMicrosecond);

// Frames of the host with the New Cross-Reference dialog open on its paragraph list, over one story of
// range(0) paragraphs with the caret at its end: the list is made once, and a frame draws the rows in
// view whatever the story's length.
void BM_XrefDialogFrame(benchmark::State& state) {
  const auto paragraphs = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    if (p) text += '\n';
    text += "Paragraph " + std::to_string(p) + " of the story, with words enough to list";
  }
  Document doc;
  doc.stories.insert_or_assign(StoryId{1}, share(Story::with_text(StoryId{1}, text, ParaFormat{})));
  doc.xref_formats = xref::default_formats();
  Session session;
  session.add_document(DocState(std::move(doc), std::nullopt));
  session.active_doc()->selection.text = TextSel{StoryId{1}, text.size(), text.size(), std::nullopt, std::nullopt};
  ui::DesignApp app(session, {});
  bench::Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect) {
    if (!app.ui_state.dialog) ui::dialogs::set_dialog(app, ui::Dialog::new_("insertXref"));
    ui::dialogs::show(app, c);
  };
  for (int i = 0; i < 5; ++i) f.frame();
  for (auto _ : state) f.frame();
  if (!app.ui_state.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_XrefDialogFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Frames of the host with Keyboard Shortcuts open on every command, in English (range 0) and in
// German (range 1): the list is made once for its language, search and shortcuts, and a frame draws
// the rows in view.
void BM_KeyboardShortcutsDialogFrame(benchmark::State& state) {
  Session session;
  ui::DesignApp app(session, {});
  app.ui_state.language = state.range(0) != 0 ? "de" : "";
  bench::Frames f;
  f.app.fn = [&](ui::Context& c, ui::Rect) {
    if (!app.ui_state.dialog) ui::dialogs::set_dialog(app, ui::Dialog::new_("keyboardShortcuts"));
    ui::dialogs::show(app, c);
  };
  for (int i = 0; i < 5; ++i) f.frame();
  for (auto _ : state) f.frame();
  if (!app.ui_state.dialog) state.SkipWithError("the dialog closed");
}
BENCHMARK(BM_KeyboardShortcutsDialogFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
