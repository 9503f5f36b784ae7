// A window with the interface's foundation in it, driven from outside (xdotool, xclip, ImageMagick)
// by smoke_test.sh: it writes every input event it gets to standard output, one line each, and takes
// commands on standard input ("screenshot ID PATH", "brightness NAME", "rtl FILE", "fields", "values",
// "close"; "rtl" adds a window of right-to-left labels, one for each line of the file, "fields" a window
// of two numeric fields, a length in points and a percentage, whose changes it writes, and "values"
// writes what the two hold, the length with five decimals).
//
// Its picture is a still life of the themed interface (bars, panel, controls, text in every family,
// a canvas with a page, a premultiplied image and tool overlays): nothing moves or blinks, so two
// screenshots of it compare pixel for pixel.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/utf8.hpp"
#include "kit/i18n.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/native.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "kit/widgets/num_field.hpp"
#include "ui/overlay_paint.hpp"

namespace {


using namespace qv::ui;

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Commands {
  std::mutex mutex;
  std::deque<std::string> lines;
};

class Smoke final : public App {
 public:
  Smoke(Context& ctx, std::shared_ptr<Commands> commands, std::string language)
      : commands_(std::move(commands)), language_(std::move(language)) {
    theme::install_fonts(ctx, language_);
    theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
    // A disc with soft edges, premultiplied as the page renderer gives its images.
    ColorImage img;
    img.width = img.height = 64;
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const float d = std::hypot(x - 31.5f, y - 31.5f);
        const float a = std::clamp(30.0f - d, 0.0f, 1.0f);
        img.pixels.push_back(Color32::from_rgba_unmultiplied(250, 250, 255, static_cast<std::uint8_t>(a * 255)));
      }
    }
    disc_ = ctx.textures().create(img, {true, true});
  }

  void logic(Context& ctx) override {
    for (const Event& e : ctx.input().events()) log_event(ctx, e);
    std::deque<std::string> lines;
    {
      std::lock_guard lock(commands_->mutex);
      lines.swap(commands_->lines);
    }
    for (const std::string& line : lines) run(ctx, line);
  }

  void ui(Context& ctx, Rect root) override {
    const Tokens t = Tokens::get_or_dark(ctx);
    DrawListPainter p = ctx.painter();
    const Style& style = ctx.style();
    // Application bar.
    const Rect bar{root.min, {root.max.x, root.min.y + 36}};
    p.rect_filled(bar, {}, t.chrome);
    p.text({12, 18}, Align2::left_center(), "Vantrel Design", theme::semibold(15), t.text_strong);
    float x = 150;
    for (const char* menu : {"File", "Layout", "Book", "Columns"}) {
      const Rect r = p.text({x, 18}, Align2::left_center(), qv::i18n::tr(language_, menu), style.text_style(TextStyle::Body), t.text);
      x = r.max.x + 18;
    }
    p.line_segment({root.min.x, bar.max.y}, {root.max.x, bar.max.y}, {1, t.divider});
    // Panel with the toolkit's own controls in the theme.
    const Rect panel{{root.min.x, bar.max.y + 1}, {root.min.x + 300, root.max.y}};
    p.rect_filled(panel, {}, t.panel);
    p.line_segment({panel.max.x, panel.min.y}, {panel.max.x, panel.max.y}, {1, t.border});
    ImGui::SetCursorScreenPos(ImVec2(panel.min.x + 12, panel.min.y + 12));
    ImGui::BeginGroup();
    ImGui::PushItemWidth(260);
    p.text({panel.min.x + 12, panel.min.y + 12}, Align2::left_top(), "Character", theme::semibold(15), t.text_strong);
    ImGui::Dummy(ImVec2(0, 22));
    rtl::label(ctx, "Typed: " + typed_);
    ImGui::Button("Place\u2026");
    ImGui::SameLine();
    ImGui::Button("Export PDF");
    static bool checked = true;
    ImGui::Checkbox("Hyphenate", &checked);
    static float size = 12.0f;
    ImGui::SliderFloat("Size", &size, 6.0f, 72.0f, "%.1f pt");
    static char field[64] = "Source Sans 3";
    ImGui::InputText("Font", field, sizeof field);
    static int current = 1;
    const char* items[] = {"Regular", "Semibold", "Bold"};
    ImGui::Combo("Style", &current, items, 3);
    ImGui::Separator();
    rtl::label(ctx, "Small, body, heading and code:");
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::EndGroup();
    float y = ImGui::GetCursorScreenPos().y + 8;
    for (const TextStyle s : {TextStyle::Small, TextStyle::Body, TextStyle::Heading, TextStyle::Monospace}) {
      const Rect r = p.text({panel.min.x + 12, y}, Align2::left_top(), "Kerning 1,234.5 pt \u2014 \u201cquotes\u201d",
                            style.text_style(s), t.text);
      y = r.max.y + 4;
    }
    const Rect ja = p.text({panel.min.x + 12, y + 6}, Align2::left_top(), "\u30d6\u30c3\u30af\u3000\u6587\u4ef6\u3000\u7248\u9762",
                           style.text_style(TextStyle::Body), t.text);
    const Rect uk = p.text({panel.min.x + 12, ja.max.y + 4}, Align2::left_top(), "\u0423\u043a\u0440\u0430\u0457\u043d\u0441\u044c\u043a\u0430 \u2022 Portugu\u00eas",
                           style.text_style(TextStyle::Body), t.text_muted);
    p.text({panel.min.x + 12, uk.max.y + 4}, Align2::left_top(), "a link", style.text_style(TextStyle::Body), t.link);
    ImGui::PopItemWidth();
    // Canvas with a page, an image and overlays.
    const Rect canvas{{panel.max.x + 1, bar.max.y + 1}, root.max};
    ClipScope clip(p, canvas);
    p.rect_filled(canvas, {}, t.canvas);
    const Rect page = Rect::from_min_size(canvas.min + Vec2{80, 60}, {420, 560});
    p.rect_filled(page.translate({1.5f, 1.5f}), {}, Color32::black());
    p.rect_filled(page, {}, Color32::white());
    p.rect_stroke(page.shrink(36), {}, {1, Color32::from_rgb(200, 80, 200)});
    // On the white page: premultiplied pixels blended as straight alpha would give the disc a dark rim.
    p.image(disc_, Rect::from_min_size(page.min + Vec2{230, 40}, {128, 128}), {{0, 0}, {1, 1}}, Color32::white());
    p.image(disc_, Rect::from_min_size(canvas.min + Vec2{560, 80}, {96, 96}), {{0, 0}, {1, 1}}, Color32::white());
    const Pos2 o = page.min;
    const auto map = [o](qv::Point q) { return Pos2{o.x + static_cast<float>(q.x), o.y + static_cast<float>(q.y)}; };
    std::vector<qv::tools::Overlay> overlays;
    overlays.push_back(qv::tools::overlay::Marquee{{220, 220, 360, 330}});
    overlays.push_back(qv::tools::overlay::Guide{{0, 400}, {420, 400}});
    overlays.push_back(qv::tools::overlay::Dimension{{60, 450}, {300, 450}, "240 pt"});
    overlays.push_back(qv::tools::overlay::Handles{{60, 60, 188, 188}});
    overlays.push_back(qv::tools::overlay::Tip{{240, 200}, "File"});
    overlays.push_back(qv::tools::overlay::Label{{300, 500}, "W: 120 pt  H: 80 pt"});
    paint_overlays(p, overlays, map, OverlayColors::from(t), language_);
    p.shadow(Rect::from_min_size(canvas.min + Vec2{560, 260}, {220, 120}), Rounding::same(4), style.visuals.popup_shadow);
    p.rect(Rect::from_min_size(canvas.min + Vec2{560, 260}, {220, 120}), Rounding::same(4), t.panel, {1, t.border},
           StrokeKind::Inside);
    p.text(canvas.min + Vec2{572, 272}, Align2::left_top(), "A pop-up with its shadow", style.text_style(TextStyle::Body), t.text);
    if (!rtl_samples_.empty()) draw_rtl(ctx, canvas);
    if (fields_) draw_fields(ctx, canvas);
  }

 private:
  // Each sample as a label of its own, then the first one cut to 60 points and the last one wrapped at
  // 120, all through the right-to-left layer.
  void draw_rtl(Context& ctx, Rect canvas) {
    ImGui::SetNextWindowPos(ImVec2(canvas.min.x + 40, canvas.min.y + 40));
    ImGui::SetNextWindowSize(ImVec2(520, 540));
    ImGui::Begin("Right to left", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    for (const std::string& sample : rtl_samples_) rtl::label(ctx, sample);
    const Tokens t = Tokens::get_or_dark(ctx);
    DrawListPainter p = ctx.painter();
    const FontId font = ctx.style().text_style(TextStyle::Body);
    ImVec2 at = ImGui::GetCursorScreenPos();
    p.galley({at.x, at.y + 8}, rtl::truncated(ctx, rtl_samples_.front(), font, t.text, 60.0f), t.text);
    ImGui::Dummy(ImVec2(0, 28));
    ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + 120.0f);
    rtl::label(ctx, rtl_samples_.back());
    ImGui::PopTextWrapPos();
    ImGui::End();
  }

  // A length field at (20, 20) of its window and a number field 30 points below it, each 120 wide;
  // the caller keeps the values, as panels keep them in the document.
  void draw_fields(Context& ctx, Rect canvas) {
    ImGui::SetNextWindowPos(ImVec2(canvas.min.x + 600, canvas.min.y + 420));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 origin = ImGui::GetWindowPos();
    NumField length;
    length.id = "length";
    length.kind = NumKind::length(qv::Unit::points);
    length.value = length_;
    length.width = 120.0f;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 20, origin.y + 20));
    if (const NumChange c = length.show_or_clear(ctx)) {
      length_ = *c;
      say("field length " + (length_ ? length.kind.format(*length_) : std::string("cleared")));
    }
    NumField number;
    number.id = "number";
    number.kind = NumKind::number("%", 1);
    number.value = number_;
    number.width = 120.0f;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 20, origin.y + 50));
    if (const NumChange c = number.show_or_clear(ctx)) {
      number_ = *c;
      say("field number " + (number_ ? number.kind.format(*number_) : std::string("cleared")));
    }
    ImGui::End();
  }

  void log_event(Context& ctx, const Event& e) {
    if (const auto* k = std::get_if<event::Key>(&e)) {
      say("key " + std::string(key_name(k->key)) + (k->pressed ? " down" : " up") + (k->repeat ? " repeat" : ""));
    } else if (const auto* t = std::get_if<event::Text>(&e)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(t->code_point));
      say(std::string("text ") + hex + " " + text_of(*t));
      typed_ += text_of(*t);
    } else if (std::holds_alternative<event::Copy>(e)) {
      say("copy");
      ctx.copy_text("smoke clipboard: " + typed_);
    } else if (std::holds_alternative<event::Cut>(e)) {
      say("cut");
    } else if (const auto* v = std::get_if<event::Paste>(&e)) {
      say("paste " + v->text);
    } else if (const auto* d = std::get_if<event::Drop>(&e)) {
      say("drop " + d->file.display());
    } else if (const auto* b = std::get_if<event::PointerButton>(&e)) {
      // A click's press and release as a frame takes them, so that a test sends what depends on the
      // click (keys for the field it focused, a question about the value it committed) only after.
      say(std::string("button ") + (b->pressed ? "down" : "up"));
    } else if (std::holds_alternative<event::CloseRequested>(e)) {
      say("close-requested");
    } else if (const auto* s = std::get_if<event::Screenshot>(&e)) {
      const auto it = std::ranges::find(pending_, s->user_data, &std::pair<std::uint64_t, std::string>::first);
      if (it == pending_.end()) return;
      const ColorImage& img = *s->image;
      // The pictures are read back by ImageMagick, pixel for pixel: stb's quickest compression level
      // and one row filter write the same pixels, where its default level and its trial of the five
      // filters on every row took most of the test's CPU time (stb is built here with the test's
      // sanitizers and no optimisation).
      stbi_write_png_compression_level = 1;
      stbi_write_force_png_filter = 0;
      const bool ok = stbi_write_png(it->second.c_str(), static_cast<int>(img.width), static_cast<int>(img.height), 4,
                                     img.pixels.data(), static_cast<int>(img.width * 4)) != 0;
      say("screenshot " + std::to_string(s->user_data) + (ok ? " " : " failed ") + it->second);
      pending_.erase(it);
    }
  }

  void run(Context& ctx, const std::string& line) {
    if (line.starts_with("screenshot ")) {
      const std::string rest = line.substr(11);
      const auto space = rest.find(' ');
      if (space == std::string::npos) return;
      const std::uint64_t id = std::stoull(rest.substr(0, space));
      pending_.emplace_back(id, rest.substr(space + 1));
      ctx.send_viewport_cmd(viewport_cmd::Screenshot{id});
    } else if (line.starts_with("brightness ")) {
      const auto b = parse_brightness(line.substr(11));
      theme::apply(ctx, Tokens::for_brightness(b.value_or(Brightness::Dark)));
      say("brightness " + line.substr(11));
    } else if (line.starts_with("rtl ")) {
      // One sample a line in the file.
      std::ifstream in(line.substr(4));
      for (std::string sample; std::getline(in, sample);) {
        if (!sample.empty()) rtl_samples_.push_back(sample);
      }
      say("rtl " + std::to_string(rtl_samples_.size()));
    } else if (line == "fields") {
      fields_ = true;
      say("fields");
    } else if (line == "values") {
      // The length with five decimals: the value held, not the rounded text shown.
      say("values " + (length_ ? NumKind::number(" pt", 5).format(*length_) : std::string("none")) + " | " +
          (number_ ? NumKind::number("%", 1).format(*number_) : std::string("none")));
    } else if (line == "close") {
      ctx.send_viewport_cmd(viewport_cmd::Close{});
    } else if (line == "flood") {
      // Sixteen threads ask for repaints without pause until the process ends, through the window's
      // close and the window system's end.
      const RepaintHandle handle = ctx.repaint_handle();
      for (int i = 0; i < 16; ++i) {
        std::thread([handle, i] {
          for (std::uint64_t n = 0;; ++n) {
            if ((n + i) % 2 == 0) {
              handle.request_repaint();
            } else {
              handle.request_repaint_after(0.001 * static_cast<double>(n % 7));
            }
          }
        }).detach();
      }
      say("flooding");
    }
    ctx.request_repaint();
  }

  std::shared_ptr<Commands> commands_;
  std::string language_;
  std::string typed_;
  TextureId disc_;
  std::vector<std::string> rtl_samples_;
  bool fields_ = false;
  std::optional<double> length_ = 12.0;
  std::optional<double> number_ = 50.0;
  std::vector<std::pair<std::uint64_t, std::string>> pending_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string language;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--language") language = argv[i + 1];
  }
  auto commands = std::make_shared<Commands>();
  RepaintHandle wake;
  std::mutex wake_mutex;
  // Standard input is read on a thread of its own, which wakes the window for each command.
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard lock(commands->mutex);
        commands->lines.push_back(line);
      }
      std::lock_guard lock(wake_mutex);
      wake.request_repaint();
    }
  });
  reader.detach();
  NativeOptions options;
  options.title = "Vantrel Design";
  auto result = run_native(options, [&](CreationContext& cc) {
    say("gpu " + cc.gpu.renderer + " | " + cc.gpu.version);
    {
      std::lock_guard lock(wake_mutex);
      wake = cc.ctx.repaint_handle();
    }
    return std::make_unique<Smoke>(cc.ctx, commands, language);
  });
  say("closed");
  if (!result) {
    std::fprintf(stderr, "ui_smoke: %s\n", result.error().c_str());
    return 1;
  }
  std::fflush(stdout);
  std::_Exit(0);  // the reader thread may still wait on standard input
}
