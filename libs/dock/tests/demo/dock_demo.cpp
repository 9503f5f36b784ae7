// A host of the dock surface in a real window, without the interface library: GLFW, OpenGL and Dear
// ImGui's own GLFW and OpenGL 3 backends, a host seam filled from the toolkit's input, and a few fixed
// layouts whose actions it applies as a program would. dock_demo_test.py drives it from outside
// (xdotool, ImageMagick).
//
// Standard input takes one command a line: "layout NAME" (tree, floating, mixed), "brightness NAME"
// (dark, light), "nodes" (the accessibility nodes of the last frame), "mark TEXT", "quit". Standard
// output gets "window" once both windows ("Dock demo", "Dock demo other") are up, "shown NAME BRIGHTNESS" once a layout or
// brightness is on screen and settled, every action of a frame as "action JSON" (applied to the
// layout unless refused: "refused JSON"), "dropped PANEL X Y" when a window move ends, "nodes" lines
// "node ROLE X0 Y0 X1 Y1 LABEL" ending with "nodes end", and "mark TEXT" when that command is reached
// (so what came before it was drawn). The second window is only there to take the focus away.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <any>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/json_write.hpp"
#include "dock/json.hpp"
#include "dock/surface.hpp"

namespace {

using namespace qv::docking;
using DemoLayout = model::Layout<std::string>;
using DemoAction = model::Action<std::string>;

void demo_say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string demo_json(const DemoAction& a) {
  qv::json::Writer w(qv::json::Layout::compact);
  qv::json::Codec<DemoAction>::write(w, a);
  auto text = std::move(w).finish();
  return text ? *text : "?";
}

// ---- The fixed layouts ----

using Node = model::Node<std::string>;
using model::SplitAxis;
using model::SplitSize;

DemoLayout demo_layout(const std::string& name) {
  DemoLayout l;
  if (name == "tree") {
    l.root = Node::split(
        SplitAxis::Horizontal, SplitSize::fixed_first(260),
        Node::stack({{"pages", true, std::nullopt}, {"layers", true, 120.0f}, {"styles", false, std::nullopt}}),
        Node::split(SplitAxis::Vertical, SplitSize::ratio(0.55f), Node::tabs({"document", "preview", "notes"}, 1),
                    Node::split(SplitAxis::Horizontal, SplitSize::ratio(0.5f), Node::tabs({"swatches", "colors"}),
                                Node::tabs({"links"}))));
    l.floating.push_back({{"info"}, 0, {660, 60, 280, 200}});
  } else if (name == "floating") {
    std::vector<std::string> many;
    for (const char* p : {"character", "paragraph", "glyphs", "tabs", "stroke", "gradient", "effects", "align",
                          "pathfinder", "transform"}) {
      many.emplace_back(p);
    }
    l.root = Node::split(SplitAxis::Horizontal, SplitSize::ratio(0.3f), Node::tabs(many, 3), Node::tabs({"canvas"}));
    l.floating.push_back({{"alpha", "beta"}, 1, {380, 90, 300, 220}});
    l.floating.push_back({{"gamma"}, 0, {560, 240, 260, 200}});
    l.floating.push_back({{"delta", "epsilon"}, 0, {900, 560, 300, 300}});
  } else {
    l.root = Node::split(SplitAxis::Vertical, SplitSize::fixed_second(200),
                         Node::split(SplitAxis::Horizontal, SplitSize::ratio(0.5f), Node::tabs({"library", "scripts"}, 1),
                                     Node::stack({{"index", true, std::nullopt},
                                                  {"hyperlinks", false, std::nullopt},
                                                  {"bookmarks", true, 60.0f}})),
                         Node::tabs({"output", "preflight", "history"}));
  }
  return l;
}

std::string demo_title(const std::string& panel) {
  std::string t = panel;
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

// "canvas" lets nothing be done to it, so its group has no strip.
Permissions demo_permissions(const std::string& panel) {
  if (panel == "canvas") return {false, false, false, false};
  return {};
}

// ---- The host ----

struct DemoPalette {
  ImVec4 clear;
  ToolkitStyle style;
  Color status;
};

Color demo_rgb(int r, int g, int b) { return Color::from_rgb(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)); }

DemoPalette demo_palette(bool dark, const void* font) {
  DemoPalette p;
  ToolkitStyle& s = p.style;
  s.proportional = FontHandle{font, 13.0f};
  if (dark) {
    p.clear = ImVec4(0.11f, 0.11f, 0.12f, 1);
    s.noninteractive_stroke = Stroke{1.0f, demo_rgb(70, 70, 76)};
    s.panel_fill = demo_rgb(36, 36, 40);
    s.extreme_bg = demo_rgb(20, 20, 23);
    s.active_fill = demo_rgb(58, 60, 70);
    s.noninteractive_text = demo_rgb(214, 214, 218);
    s.selection_stroke = Stroke{1.0f, demo_rgb(70, 140, 255)};
    p.status = demo_rgb(28, 28, 31);
  } else {
    p.clear = ImVec4(0.93f, 0.93f, 0.94f, 1);
    s.noninteractive_stroke = Stroke{1.0f, demo_rgb(190, 190, 196)};
    s.panel_fill = demo_rgb(248, 248, 250);
    s.extreme_bg = demo_rgb(226, 226, 230);
    s.active_fill = demo_rgb(255, 255, 255);
    s.noninteractive_text = demo_rgb(30, 30, 34);
    s.selection_stroke = Stroke{1.0f, demo_rgb(20, 110, 235)};
    p.status = demo_rgb(232, 232, 236);
  }
  return p;
}

class DemoHost final : public Host, public Memory {
 public:
  explicit DemoHost(GLFWwindow* window) : window_(window) {}

  // The frame's input, read once after the toolkit took its own.
  void begin_frame() {
    const ImGuiIO& io = ImGui::GetIO();
    pointer_.pos = ImGui::IsMousePosValid(&io.MousePos) ? std::optional<Pos2>(Pos2{io.MousePos.x, io.MousePos.y})
                                                        : std::nullopt;
    pointer_.delta = {io.MouseDelta.x, io.MouseDelta.y};
    pointer_.primary_down = io.MouseDown[0];
    pointer_.primary_pressed = io.MouseClicked[0];
    pointer_.primary_released = io.MouseReleased[0];
    keys_.swap(pending_);
    pending_.clear();
    nodes.clear();
    cursor_ = CursorShape::Default;
  }
  void end_frame() {
    static GLFWcursor* shapes[6] = {};
    const int standard[6] = {GLFW_ARROW_CURSOR,  GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR,
                             GLFW_CROSSHAIR_CURSOR, GLFW_HAND_CURSOR,    GLFW_HAND_CURSOR};
    const auto i = static_cast<std::size_t>(cursor_);
    if (shapes[i] == nullptr) shapes[i] = glfwCreateStandardCursor(standard[i]);
    glfwSetCursor(window_, shapes[i]);
  }
  void key_event(int key, int action, int mods) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    Key k;
    switch (key) {
      case GLFW_KEY_ESCAPE: k = Key::Escape; break;
      case GLFW_KEY_ENTER: k = Key::Enter; break;
      case GLFW_KEY_SPACE: k = Key::Space; break;
      case GLFW_KEY_LEFT: k = Key::ArrowLeft; break;
      case GLFW_KEY_RIGHT: k = Key::ArrowRight; break;
      case GLFW_KEY_UP: k = Key::ArrowUp; break;
      case GLFW_KEY_DOWN: k = Key::ArrowDown; break;
      default: return;
    }
    pending_.push_back({k, Modifiers{(mods & GLFW_MOD_ALT) != 0, (mods & GLFW_MOD_CONTROL) != 0,
                                     (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_SUPER) != 0}});
  }

  ToolkitStyle toolkit_style;
  std::vector<AccessNode> nodes;

  const PointerInput& pointer() const override { return pointer_; }
  bool window_focused() const override { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE; }
  bool key_pressed(Key k, Modifiers m) const override {
    for (const auto& [key, mods] : keys_) {
      if (key == k && mods == m) return true;
    }
    return false;
  }
  bool consume_key(Key k, Modifiers m) override {
    const auto before = keys_.size();
    std::erase_if(keys_, [&](const auto& e) { return e.first == k && e.second == m; });
    return keys_.size() != before;
  }
  Rect content_rect() const override {
    const ImGuiViewport* v = ImGui::GetMainViewport();
    return Rect::from_min_size({v->WorkPos.x, v->WorkPos.y}, {v->WorkSize.x, v->WorkSize.y});
  }
  void set_cursor(CursorShape shape) override { cursor_ = shape; }
  const ToolkitStyle& style() const override { return toolkit_style; }
  void access_node(AccessNode n) override { nodes.push_back(std::move(n)); }
  Memory& memory() override { return *this; }

  std::any* find(WidgetId id) override {
    const auto it = memory_.find(id);
    return it == memory_.end() ? nullptr : &it->second;
  }
  void insert(WidgetId id, std::any value) override { memory_[id] = std::move(value); }
  void remove(WidgetId id) override { memory_.erase(id); }

 private:
  GLFWwindow* window_;
  PointerInput pointer_;
  std::vector<std::pair<Key, Modifiers>> keys_, pending_;
  CursorShape cursor_ = CursorShape::Default;
  std::unordered_map<WidgetId, std::any> memory_;
};

class DemoContent final : public DockContent<std::string> {
 public:
  void body(Ui&, const std::string& panel) override {
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + 10, ImGui::GetCursorPosY() + 8));
    ImGui::TextUnformatted(("Body of " + demo_title(panel)).c_str());
  }
  // The mixed layout's first group keeps a part of its strip for the host.
  float group_header_width(std::span<const std::string> panels, const std::string&, bool) override {
    return !panels.empty() && panels[0] == "library" ? 48.0f : 0.0f;
  }
  void group_header(Ui& ui, std::span<const std::string>, const std::string&, bool) override {
    const Rect r = ui.available_rect();
    ui.painter().rect_filled(r.shrink(5), accent);
  }
  Color accent;
};

DemoHost* g_demo_host = nullptr;

void demo_on_key(GLFWwindow*, int key, int, int action, int mods) {
  if (g_demo_host != nullptr) g_demo_host->key_event(key, action, mods);
}

struct DemoCommands {
  std::mutex mutex;
  std::deque<std::string> lines;
};

const char* demo_role(AccessRole r) {
  switch (r) {
    case AccessRole::Button: return "button";
    case AccessRole::Checkbox: return "checkbox";
    case AccessRole::Tab: return "tab";
    case AccessRole::Splitter: return "splitter";
    case AccessRole::Generic: return "generic";
  }
  return "?";
}

}  // namespace

int main() {
  if (glfwInit() != GLFW_TRUE) {
    std::fputs("dock demo: no display\n", stderr);
    return 1;
  }
  // The other window first, so that the window manager focuses the demo's when it comes up.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* other = glfwCreateWindow(240, 120, "Dock demo other", nullptr, nullptr);
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1000, 700, "Dock demo", nullptr, nullptr);
  if (window == nullptr || other == nullptr) {
    std::fputs("dock demo: no window\n", stderr);
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);

  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2026, 0x2026, 0x2212, 0x2212, 0};
  ImFont* font = io.Fonts->AddFontFromFileTTF("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13.0f, nullptr, ranges);
  if (font == nullptr) font = io.Fonts->AddFontDefault();
  ImGui::GetStyle().WindowBorderSize = 0.0f;
  // The host's key callback goes in first: the toolkit's backend calls it after its own.
  DemoHost host(window);
  g_demo_host = &host;
  glfwSetKeyCallback(window, demo_on_key);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");

  auto commands = std::make_shared<DemoCommands>();
  std::thread([commands] {
    for (std::string line; std::getline(std::cin, line);) {
      {
        std::lock_guard lock(commands->mutex);
        commands->lines.push_back(line);
      }
      glfwPostEmptyEvent();
    }
    std::lock_guard lock(commands->mutex);
    commands->lines.push_back("quit");
    glfwPostEmptyEvent();
  }).detach();

  std::string layout_name = "tree";
  bool dark = true;
  DemoLayout layout = demo_layout(layout_name);
  DemoContent content;
  int settle = -1;  // frames until "shown"
  std::deque<std::pair<std::string, int>> marks;  // with the frames they still wait
  bool announced = false;
  bool quit = false;
  const WidgetId dock_id = child_id(0, "dock-demo");
  while (!quit && !glfwWindowShouldClose(window)) {
    // Frames that a mark or a new layout waits for follow one another at once: what they wait for is
    // only that the input and the commands before them have been taken and drawn. Otherwise a frame
    // waits for input or a command (the reader wakes the loop for each line): nothing in the dock
    // moves by itself, and a frame drawn every 16 ms while the test waited on ImageMagick and xdotool
    // was most of the demo's processor time. Input ImGui trickles over several frames (a press and
    // its release in one poll) is taken by the frames of the mark the test sends after it. The first
    // frames run before any wait, so that the windows are announced whatever events they get.
    if (!marks.empty() || settle > 0 || !announced) {
      glfwPollEvents();
    } else {
      glfwWaitEvents();
    }
    std::deque<std::string> lines;
    {
      std::lock_guard lock(commands->mutex);
      lines.swap(commands->lines);
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    host.begin_frame();
    const DemoPalette palette = demo_palette(dark, font);
    host.toolkit_style = palette.style;
    content.accent = palette.style.selection_stroke.color;
    ImGui::GetStyle().Colors[ImGuiCol_Text] = dark ? ImVec4(0.84f, 0.84f, 0.86f, 1) : ImVec4(0.12f, 0.12f, 0.14f, 1);
    ImGui::GetStyle().Colors[ImGuiCol_PopupBg] = dark ? ImVec4(0.16f, 0.16f, 0.18f, 1) : ImVec4(0.98f, 0.98f, 0.99f, 1);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("##dock-demo-root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    // The dock takes the window but a status band at the bottom, where a drop finds no group.
    const float band = 40.0f;
    ImGui::BeginChild("##dock-demo-room", ImVec2(vp->Size.x, vp->Size.y - band), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
    Ui ui(context, host);
    DockStyle style = DockStyle::from_ui(ui);
    style.font = FontHandle{font, 13.0f};
    DockArea<std::string> area;
    area.id = dock_id;
    const DockOutput<std::string> out =
        area.show_customized(ui, layout, style, demo_title, demo_permissions,
                             [](const std::string&) { return SizeLimits{120, 60, 1e6f, 1e6f}; }, content);
    ImGui::EndChild();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 b0(vp->Pos.x, vp->Pos.y + vp->Size.y - band);
    list->AddRectFilled(b0, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y),
                        IM_COL32(palette.status.r, palette.status.g, palette.status.b, 255));
    list->AddText(font, 13.0f, ImVec2(b0.x + 12, b0.y + 12),
                  ImGui::GetColorU32(ImGuiCol_Text), ("Status: " + layout_name).c_str());
    ImGui::End();
    host.end_frame();

    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(palette.clear.x, palette.clear.y, palette.clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);

    for (const DemoAction& a : out.actions) {
      if (layout.apply_with_permissions(a, demo_permissions)) {
        demo_say("action " + demo_json(a));
      } else {
        demo_say("refused " + demo_json(a));
      }
    }
    if (out.window_dropped) {
      char buf[128];
      std::snprintf(buf, sizeof buf, " %g %g", out.window_dropped->second.x, out.window_dropped->second.y);
      demo_say("dropped " + out.window_dropped->first + buf);
    }
    if (out.error) demo_say("error " + std::to_string(static_cast<int>(*out.error)));
    if (!announced) {
      announced = true;
      demo_say("window");
      settle = 3;
    }
    if (settle > 0 && --settle == 0) demo_say("shown " + layout_name + (dark ? " dark" : " light"));
    // A mark waits a few frames, for the input sent before it to have come and been drawn.
    while (!marks.empty() && --marks.front().second <= 0) {
      demo_say(marks.front().first);
      marks.pop_front();
    }

    for (const std::string& line : lines) {
      if (line == "quit") {
        quit = true;
      } else if (line.starts_with("layout ")) {
        layout_name = line.substr(7);
        layout = demo_layout(layout_name);
        settle = 4;
      } else if (line.starts_with("brightness ")) {
        dark = line.substr(11) == "dark";
        settle = 4;
      } else if (line == "nodes") {
        for (const AccessNode& n : host.nodes) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "node %s %g %g %g %g ", demo_role(n.role), n.rect.min.x, n.rect.min.y,
                        n.rect.max.x, n.rect.max.y);
          demo_say(buf + n.label);
        }
        demo_say("nodes end");
      } else if (line.starts_with("mark ")) {
        marks.push_back({line, 3});
      }
    }
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(context);
  glfwDestroyWindow(window);
  glfwDestroyWindow(other);
  glfwTerminate();
  return 0;
}
