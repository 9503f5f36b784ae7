// The Print dialog ("print"): the destination, the number of copies, all pages or a range, and the
// spreads, printer's marks and bleed switches of the PDF that is printed. The opener asks the engine
// for the spooler's destinations once; OK sends the fields to "file.print" (the framework's
// confirmation), which makes the PDF and hands it to the spooler.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/rtl.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/grid.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/fields.hpp"
#include "ui/dialogs/print.hpp"
#include "ui/export_jobs.hpp"
#include "ui/state.hpp"

namespace qv::ui::dialogs {

namespace {

// The Print dialog's fields.
struct PrintFields {
  static constexpr Json printers{"printers"};  // the spooler's destinations as listed, null for none
  static constexpr Text printer{"printer"};    // empty: the spooler's default
  static constexpr Number copies{"copies"};
  static constexpr Text range{"range"};        // "all", or "range" for the pages in `pages`
  static constexpr Text pages{"pages"};
  static constexpr Flag spreads{"spreads"}, marks{"marks"}, bleed{"bleed"};
  static constexpr Text status{"status"};
};

// Named inside the unnamed namespace: the unity build puts this file beside the other bodies.
namespace print_body {

// The destinations offered: the names in "printers" when it is a list, anything else in it skipped.
std::vector<Choice> destinations(const Dialog& d) {
  std::vector<Choice> out;
  const json::Value* printers = PrintFields::printers(d);
  const json::Array* list = printers ? printers->if_array() : nullptr;
  if (list == nullptr) return out;
  for (const json::Value& v : *list) {
    if (const auto name = v.as_string()) out.push_back({std::string(*name), std::string(*name)});
  }
  return out;
}

}  // namespace print_body

// The status line of a job the spooler took: "Sent <pages> page(s) to <printer>".
std::string sent_to_printer(const json::Value& answer) {
  const json::Value* pages = answer.find("pages");
  std::string pages_text = "null";
  if (pages != nullptr) pages_text = json::to_compact(*pages).value_or("null");
  const json::Value* named = answer.find("printer");
  const auto printer_name = named ? named->as_string() : std::nullopt;
  return "Sent " + pages_text + " page(s) to " +
         (printer_name ? std::string(*printer_name) : std::string("the default printer"));
}

// A print the spooler took: where the pages went, and what the PDF left out (a missing glyph, a font
// it could not embed, shadows drawn as images) told as an export's warnings are. With another dialog
// open the warnings stay in the status line rather than closing it.
void tell_sent(DesignApp& app, const json::Value& answer, std::string_view label) {
  const json::Value* w = answer.find("warnings");
  const bool warned = w && w->if_array() && !w->if_array()->empty();
  const bool alert = !app.ui_state.dialog;
  if (warned && !app.control_link.in_control_request) app.show_warnings("Export Warnings", label, answer, alert);
  if (!warned || alert || app.control_link.in_control_request) app.ui_state.status = sent_to_printer(answer);
}

std::string document_label(DesignApp& app) {
  const DocState* doc = app.session().active_doc();
  return doc && !doc->document->title.empty() ? doc->document->title : std::string("Untitled");
}

// A person's print: the PDF of a long document takes far longer than a frame, so the job makes it and
// hands it to the spooler on a worker, from the document as it is now, while the window keeps drawing.
// When the job ends its answer comes to the status line; a refusal (a bad range, a spooler that says
// no) brings the dialog back as it was sent, with the reason, unless another dialog is open by then.
Result print_in_background(DesignApp& app, const Dialog& d, json::Object args) {
  EngineResult<DetachedCommand> detached = app.session().detach("file.print", json::Value(std::move(args)));
  if (!detached) return std::unexpected(detached.error().message());
  std::string label = document_label(app);
  std::string told = label;
  // Two prints are two jobs, never one superseding the other: each gets a destination of its own.
  static std::uint64_t jobs = 0;
  const std::filesystem::path destination = "print-job-" + std::to_string(++jobs);
  app.exports.start(
      std::move(label), destination,
      [command = std::move(*detached), sent = d, told = std::move(told)](ExportGate& gate) mutable -> ExportApply {
        if (!gate.begin_write()) return [](DesignApp&) {};
        EngineResult<json::Value> answer = command.run();
        return [command = std::move(command), answer = std::move(answer), sent = std::move(sent),
                told = std::move(told)](DesignApp& target) mutable {
          target.session().finish(command, answer.has_value());
          if (answer) {
            tell_sent(target, *answer, told);
            return;
          }
          target.ui_state.status = answer.error().message();
          if (!target.ui_state.dialog) {
            sent.set(PrintFields::status, target.ui_state.status);
            target.ui_state.dialog = std::move(sent);
          }
        };
      },
      app.frame_state.wake());
  json::Object out;
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

Result print_now(DesignApp& app, const Dialog& d) {
  json::Object args;
  using F = PrintFields;
  const std::string printer = F::printer(d);
  args.insert_or_assign("printer", printer.empty() ? json::Value() : json::Value(printer));
  args.insert_or_assign("copies", whole(d, F::copies, 1, 1));
  args.insert_or_assign("pages", F::range(d) == "all" ? json::Value() : json::Value(F::pages(d)));
  args.insert_or_assign("spreads", F::spreads(d));
  args.insert_or_assign("marks", F::marks(d));
  args.insert_or_assign("bleed", F::bleed(d));
  if (app.exports.background && !app.control_link.in_control_request)
    return print_in_background(app, d, std::move(args));
  Result r = app.run("file.print", json::Value(std::move(args)));
  if (!r) return r;
  tell_sent(app, *r, document_label(app));
  return r;
}

}  // namespace

void open_print(CommandContext app) {
  // Asked of the engine directly: the list is what the spooler has now, and a failed listing leaves
  // nothing in the status bar (the dialog then offers the system default).
  const EngineResult<json::Value> listed = app.session().execute("file.printers", json::Value(json::Object()));
  const json::Value* printers = listed ? listed->find("printers") : nullptr;
  const json::Value* fallback = listed ? listed->find("default") : nullptr;
  json::Object fields;
  using F = PrintFields;
  fields.insert_or_assign(F::printers, printers && printers->if_array() ? *printers : json::Value());
  std::string printer;
  if (const auto name = fallback ? fallback->as_string() : std::nullopt) {
    printer = std::string(*name);
  } else if (const json::Array* list = printers ? printers->if_array() : nullptr; list && !list->empty()) {
    printer = std::string((*list)[0].as_string().value_or(""));
  }
  fields.insert_or_assign(F::printer, json::Value(std::move(printer)));
  fields.insert_or_assign(F::copies, json::Value(std::uint64_t{1}));
  fields.insert_or_assign(F::range, json::Value("all"));
  fields.insert_or_assign(F::pages, json::Value("1"));
  fields.insert_or_assign(F::spreads, json::Value(false));
  fields.insert_or_assign(F::marks, json::Value(false));
  fields.insert_or_assign(F::bleed, json::Value(false));
  set_dialog(app, Dialog::new_("print", json::Value(std::move(fields))));
}

void print_dialog(CommandContext app, Context& ctx, Dialog& d) {
  using F = PrintFields;
  const std::string_view lang = app.ui_state.language;
  const auto tr = [&](std::string_view text) { return std::string(i18n::tr(lang, text)); };
  if (grid::begin("print", 2)) {
    grid::row_label(lang, ctx, "Printer:");
    if (const std::vector<Choice> names = print_body::destinations(d); !names.empty()) {
      combo_showing(ctx, d, F::printer, names, F::printer(d), 220);
    } else {
      ImGui::AlignTextToFramePadding();
      grid::label(ctx, tr("System default"));
    }

    grid::row_label(lang, ctx, "Copies:");
    text_field(ctx, d, F::copies, 50);

    grid::row_label(lang, ctx, "Pages:");
    ImGui::BeginGroup();
    const std::string range = F::range(d);
    if (radio(ctx, tr("All"), "range_all", range == "all")) d.set(F::range, json::Value("all"));
    if (radio(ctx, tr("Range:"), "range_range", range == "range")) d.set(F::range, json::Value("range"));
    ImGui::SameLine();
    // Editable whichever button is chosen: typing a range does not choose it.
    text_field(ctx, d, F::pages, 120);
    ImGui::EndGroup();

    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    ImGui::BeginGroup();
    check(ctx, d, F::spreads, tr("Spreads"));
    check(ctx, d, F::marks, tr("Printer's Marks"));
    check(ctx, d, F::bleed, tr("Include Bleed"));
    ImGui::EndGroup();
    grid::end();
  }
  status_line(app.ui_state.language, ctx, d);
}

Result confirm_print(DesignApp& app, Dialog& d) {
  // A refused job, a missing spooler or a bad range: the dialog comes back as it was, for another try.
  return put_back_on_failure(app, d, print_now(app, d));
}

}  // namespace qv::ui::dialogs
