#pragma once
// A short notation for layouts in tests, read and written:
//   [a *b c]            a tab group; `*` marks the active tab (none: the first)
//   {a b- c:120}        a stack; `-` a collapsed entry, `:h` its height
//   (H r0.5 X | Y)      a split: H or V, and r (Ratio), f (FixedFirst) or s (FixedSecond) with its number
//   X / [a *b]@x,y,w,h  floating windows after the tree, each after a slash; "-" alone: no tree
// Tests write the layout they start from and the one they expect in it; a failure prints both.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dock/json.hpp"
#include "dock/model.hpp"

namespace qv::docking::test {

using Key = std::string;
using Layout = model::Layout<Key>;
using Node = model::Node<Key>;
using Entry = model::StackEntry<Key>;
using Window = model::Floating<Key>;
using Location = model::Location<Key>;
using Placement = model::Placement<Key>;
using Action = model::Action<Key>;
using model::DockError;
using model::Rect;
using model::SplitAxis;
using model::SplitSize;
using model::Zone;

inline std::string joined(const std::vector<Key>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? " " : "") + keys[i];
  return out;
}

inline std::string number_text(float f) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

inline void show_tabs(std::string& out, const std::vector<Key>& panels, std::size_t active) {
  out += '[';
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (i > 0) out += ' ';
    if (i == active) out += '*';
    out += panels[i];
  }
  if (active >= panels.size() && !(panels.empty() && active == 0)) out += " !" + std::to_string(active);
  out += ']';
}

inline void show_node(std::string& out, const Node& n) {
  if (const auto* s = n.if_split()) {
    out += s->axis == SplitAxis::Horizontal ? "(H " : "(V ";
    out += s->size.kind == SplitSize::Kind::Ratio ? 'r' : s->size.kind == SplitSize::Kind::FixedFirst ? 'f' : 's';
    out += number_text(s->size.value) + ' ';
    show_node(out, *s->first);
    out += " | ";
    show_node(out, *s->second);
    out += ')';
  } else if (const auto* t = n.if_tabs()) {
    show_tabs(out, t->panels, t->active);
  } else {
    out += '{';
    bool first = true;
    for (const auto& e : n.if_stack()->entries) {
      if (!first) out += ' ';
      first = false;
      out += e.panel;
      if (!e.open) out += '-';
      if (e.height) out += ':' + number_text(*e.height);
    }
    out += '}';
  }
}

inline std::string show(const Layout& l) {
  std::string out;
  if (l.root) show_node(out, *l.root);
  else out += '-';
  for (const auto& w : l.floating) {
    out += " / ";
    show_tabs(out, w.panels, w.active);
    out += '@' + number_text(w.rect[0]) + ',' + number_text(w.rect[1]) + ',' + number_text(w.rect[2]) + ',' +
           number_text(w.rect[3]);
  }
  return out;
}

class Notation {
 public:
  explicit Notation(std::string_view s) : s_(s) {}

  Layout layout() {
    Layout l;
    skip();
    if (peek() == '-') {
      ++i_;
    } else {
      l.root = node();
    }
    while (skip(), peek() == '/') {
      ++i_;
      skip();
      Window w;
      tabs(w.panels, w.active);
      expect('@');
      for (int k = 0; k < 4; ++k) {
        if (k > 0) expect(',');
        w.rect[static_cast<std::size_t>(k)] = number();
      }
      l.floating.push_back(std::move(w));
    }
    skip();
    if (i_ != s_.size()) fail("trailing text");
    return l;
  }

 private:
  Node node() {
    skip();
    if (peek() == '[') {
      Node::Tabs t;
      tabs(t.panels, t.active);
      return Node(std::move(t));
    }
    if (peek() == '{') {
      ++i_;
      Node::Stack st;
      while (skip(), peek() != '}') {
        Entry e;
        e.panel = key();
        if (peek() == '-') {
          e.open = false;
          ++i_;
        }
        if (peek() == ':') {
          ++i_;
          e.height = number();
        }
        st.entries.push_back(std::move(e));
      }
      ++i_;
      return Node(std::move(st));
    }
    expect('(');
    skip();
    const char axis = s_[i_++];
    skip();
    const char kind = s_[i_++];
    const float value = number();
    SplitSize size = kind == 'r' ? SplitSize::ratio(value) : kind == 'f' ? SplitSize::fixed_first(value) : SplitSize::fixed_second(value);
    Node first = node();
    skip();
    expect('|');
    Node second = node();
    skip();
    expect(')');
    return Node::split(axis == 'H' ? SplitAxis::Horizontal : SplitAxis::Vertical, size, std::move(first), std::move(second));
  }

  void tabs(std::vector<Key>& panels, std::size_t& active) {
    expect('[');
    active = 0;
    while (skip(), peek() != ']') {
      if (peek() == '*') {
        ++i_;
        active = panels.size();
      }
      panels.push_back(key());
    }
    ++i_;
  }

  Key key() {
    const std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    if (start == i_) fail("key expected");
    return Key(s_.substr(start, i_ - start));
  }

  float number() {
    float f = 0;
    const auto r = std::from_chars(s_.data() + i_, s_.data() + s_.size(), f);
    if (r.ec != std::errc()) fail("number expected");
    i_ = static_cast<std::size_t>(r.ptr - s_.data());
    return f;
  }

  void skip() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void expect(char c) {
    skip();
    if (peek() != c) fail(std::string("expected ") + c);
    ++i_;
  }
  [[noreturn]] void fail(const std::string& what) const {
    ADD_FAILURE() << "layout notation \"" << s_ << "\": " << what << " at " << i_;
    std::abort();
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

inline Layout layout(std::string_view notation) { return Notation(notation).layout(); }

inline const char* error_name(DockError e) {
  constexpr const char* names[] = {"TooLarge",         "DuplicatePanel", "PanelNotFound",     "AnchorNotFound",
                                   "ActiveOutOfRange", "InvalidNumber",  "InvalidPlacement", "NotPermitted"};
  return names[static_cast<int>(e)];
}

// "ok" or the error's name, for table expectations.
inline std::string outcome(const model::Result<>& r) { return r ? "ok" : error_name(r.error()); }

// The settings text, the form a failed change must leave byte for byte as it was.
inline std::string text_of(const Layout& l) {
  auto t = settings_text(l);
  return t ? *t : "unwritable: " + t.error().text();
}

// A chain of `levels` nodes: splits whose second child goes on down, ending in a tab group; the
// first children are tab groups named k0, k1, ...
inline Node chain(std::size_t levels, SplitSize size = SplitSize::ratio(0.5f)) {
  Node n = Node::tabs({"k" + std::to_string(levels - 1)});
  for (std::size_t i = levels - 1; i-- > 0;) {
    n = Node::split(SplitAxis::Horizontal, size, Node::tabs({"k" + std::to_string(i)}), std::move(n));
  }
  return n;
}

}  // namespace qv::docking::test
