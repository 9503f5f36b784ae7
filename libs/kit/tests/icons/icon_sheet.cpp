// The contact sheet of the icon catalogue: every name drawn at 40 and 20 points in the dark theme's
// icon colour, as the selected, hovered and plain icon button, with its name below, in a real window.
// Run under a virtual X server: `icon_sheet OUT.png` draws the sheet, writes its screenshot to OUT.png
// and closes.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/detail/icons_catalogue.hpp"
#include "kit/icons.hpp"
#include "kit/native.hpp"
#include "kit/theme.hpp"

namespace {

using namespace qv::ui;

constexpr int kColumns = 12;
constexpr float kCellWidth = 100.0f;
constexpr float kCellHeight = 70.0f;

class Sheet final : public App {
 public:
  Sheet(Context& ctx, std::string out) : out_(std::move(out)) {
    theme::install_fonts(ctx, "");
    theme::apply(ctx, Tokens::for_brightness(Brightness::Dark));
  }

  void logic(Context& ctx) override {
    for (const Event& e : ctx.input().events()) {
      const auto* shot = std::get_if<event::Screenshot>(&e);
      if (shot == nullptr || !shot->image) continue;
      const ColorImage& img = *shot->image;
      // Read back by ImageMagick, pixel for pixel: stb's quickest level and one row filter write the
      // same pixels for a fraction of the CPU time of its default level and trial of five filters.
      stbi_write_png_compression_level = 1;
      stbi_write_force_png_filter = 0;
      if (stbi_write_png(out_.c_str(), static_cast<int>(img.width), static_cast<int>(img.height), 4,
                         img.pixels.data(), static_cast<int>(img.width * 4)) == 0) {
        std::fprintf(stderr, "icon_sheet: could not write %s\n", out_.c_str());
      }
      ctx.send_viewport_cmd(viewport_cmd::Close{});
    }
    // A few frames first: the fonts are baked and uploaded.
    if (++frames_ == 4) ctx.send_viewport_cmd(viewport_cmd::Screenshot{1});
    ctx.request_repaint();
  }

  void ui(Context& ctx, Rect root) override {
    const Tokens t = Tokens::get_or_dark(ctx);
    DrawListPainter p = ctx.painter();
    p.rect_filled(root, {}, t.panel);
    const auto names = icons::names();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const float x = 10.0f + static_cast<float>(i % kColumns) * kCellWidth;
      const float y = 10.0f + static_cast<float>(i / kColumns) * kCellHeight;
      icons::paint(p, Rect::from_min_size({x, y}, {40, 40}), names[i], t.icon);
      icons::paint(p, Rect::from_min_size({x + 46, y}, {20, 20}), names[i], t.icon);
      // The three looks of the icon button at 20 points: selected, hovered, plain.
      const Rect small = Rect::from_min_size({x + 46, y + 22}, {20, 20});
      icons::detail::paint_button(p, small, names[i], true, false, t);
      icons::detail::paint_button(p, small.translate({22, 0}), names[i], false, true, t);
      p.text({x + 20, y + 52}, Align2::center_center(), names[i], FontId{10.0f, FontFamily::proportional()},
             t.text_muted);
    }
  }

 private:
  std::string out_;
  int frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_sheet OUT.png\n");
    return 2;
  }
  NativeOptions options;
  options.title = "Icons";
  options.inner_size = {kColumns * kCellWidth + 20.0f, 14 * kCellHeight + 20.0f};
  options.min_inner_size = {200.0f, 200.0f};
  const auto result =
      run_native(options, [&](CreationContext& cc) { return std::make_unique<Sheet>(cc.ctx, argv[1]); });
  if (!result) {
    std::fprintf(stderr, "icon_sheet: %s\n", result.error().c_str());
    return 1;
  }
  // The OpenGL driver keeps allocations of its own past the window's end, which the leak checker
  // would report as this program's.
  std::fflush(stderr);
  std::_Exit(0);
}
