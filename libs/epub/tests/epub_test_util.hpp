#pragma once
// Documents for the export tests, made in a line or two: pages in spreads, stories in text frames,
// pictures and media in graphic frames; and the checks run on what the exports write (the members of
// an archive, xmllint on every XML member, epubcheck on a package).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "epub/tests/epubcheck.hpp"
#include "base/zip.hpp"
#include "color/swatch.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "geom/shapes.hpp"

namespace qv::epub::test {

inline const LayerId kLayer{1};

// One spread per entry, each with that many pages of width × height side by side.
inline Document doc_with(std::vector<std::size_t> spreads, double width = 200, double height = 300) {
  Document doc;
  doc.title = "Test Book";
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  std::uint64_t id = 100000;
  for (const std::size_t n : spreads) {
    Spread s;
    s.id = SpreadId{id++};
    for (std::size_t i = 0; i < n; ++i) {
      Page p;
      p.id = PageId{id++};
      p.width = width;
      p.height = height;
      p.x = static_cast<double>(i) * width;
      s.pages.push_back(std::move(p));
    }
    doc.spreads.push_back(share(std::move(s)));
  }
  return doc;
}

// A story of `text` with one format per paragraph (style `para_style`) and one run over it all.
inline Story make_story(std::uint64_t id, std::string_view text, std::string para_style = "[Basic Paragraph]") {
  Story s{StoryId{id}};
  s.text = std::string(text);
  s.paras.clear();
  const std::size_t paras = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t i = 0; i < paras; ++i) s.paras.push_back(ParaFormat{.style = para_style});
  s.chars = {CharRun{CharFormat{}, text.size()}};
  return s;
}

inline Item frame_item(std::uint64_t id, const Rect& r) {
  return Item(ItemId{id}, kLayer, Shape::rectangle, shapes::rectangle(r));
}

inline Item text_item(std::uint64_t id, const Rect& r, std::uint64_t story) {
  Item item = frame_item(id, r);
  item.content = Content(TextFrame{StoryId{story}, {}});
  return item;
}

inline Item graphic_item(std::uint64_t id, const Rect& r, std::uint64_t asset) {
  Item item = frame_item(id, r);
  Graphic g;
  g.asset = AssetId{asset};
  g.size = {r.width(), r.height()};
  item.content = Content(std::move(g));
  return item;
}

inline Item group_of(std::uint64_t id, std::vector<Item> members) {
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  Item g(ItemId{id}, kLayer, Shape::group, PathData{});
  g.content = Content::Group(std::move(shared));
  return g;
}

inline void add_items(Document& doc, std::vector<Item> items, std::size_t spread = 0) {
  Spread s = *doc.spreads[spread];
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  doc.spreads[spread] = share(std::move(s));
}

// Stores the story and a frame for it (item id = story id + 1) on `spread` at `r`.
inline void add_story(Document& doc, Story story, const Rect& r, std::size_t spread = 0) {
  const std::uint64_t id = story.id.value;
  story.frames = {ItemId{id + 1}};
  doc.stories.insert_or_assign(story.id, share(std::move(story)));
  add_items(doc, {text_item(id + 1, r, id)}, spread);
}

inline void add_asset(Document& doc, std::uint64_t id, std::string name, std::string mime,
                      std::vector<std::uint8_t> bytes) {
  Asset a;
  a.id = AssetId{id};
  a.name = std::move(name);
  a.mime = std::move(mime);
  a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
inline std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Every member of an archive, in directory order, with its bytes.
inline std::vector<std::pair<std::string, std::string>> members(const std::vector<std::uint8_t>& archive) {
  std::vector<std::pair<std::string, std::string>> out;
  auto a = zip::Archive::open(archive);
  EXPECT_TRUE(a.has_value());
  if (!a) return out;
  for (std::size_t i = 0; i < a->names().size(); ++i) {
    auto bytes = a->read(i);
    EXPECT_TRUE(bytes.has_value()) << a->names()[i];
    out.emplace_back(a->names()[i], bytes ? text_of(*bytes) : "");
  }
  return out;
}

inline std::string member(const std::vector<std::uint8_t>& archive, std::string_view name) {
  for (auto& [n, b] : members(archive))
    if (n == name) return b;
  ADD_FAILURE() << "no member " << name;
  return "";
}

// xmllint --noout on a text; "" when it is well-formed, else what xmllint says.
inline std::string xmllint(const std::string& text, const std::string& name = "doc.xml") {
  static int counter = 0;
  const auto file = qv::test::temp_dir() / ("lint" + std::to_string(counter++) + "_" +
                                            std::filesystem::path(name).filename().string());
  qv::test::write_file(file, text);
  return qv::test::run("xmllint --noout '" + file.string() + "'");
}

// xmllint on every XHTML, OPF and XML member of a package; the failures, one per line.
inline std::string lint_members(const std::vector<std::uint8_t>& archive) {
  std::string faults;
  for (auto& [name, bytes] : members(archive)) {
    if (name.ends_with(".xhtml") || name.ends_with(".opf") || name.ends_with(".xml"))
      if (std::string r = xmllint(bytes, name); !r.empty()) faults += name + ": " + r + "\n";
  }
  return faults;
}

// The command Chromium is run with: headless, without the background connections a closed network
// refuses, in a profile of its own; without its sandbox only as root, where it will not start with it.
inline std::string chromium(const std::string& args) {
  const auto profile = qv::test::temp_dir() / "chromium-profile";
  std::string cmd = "{ timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync --user-data-dir='" +
                    profile.string() + "'";
  if (::geteuid() == 0) cmd += " --no-sandbox";
  return cmd + " " + args + " 2>/dev/null; }";
}

}  // namespace qv::epub::test
