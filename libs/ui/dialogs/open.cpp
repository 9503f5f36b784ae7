// Command forms' fields and the dialog openers the menus use.
#include <algorithm>

#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/style_dialogs.hpp"
#include "doc/document.hpp"
#include "doc/attrs/styles.hpp"

namespace qv::ui::dialogs {

namespace {

// Both field keys and hint choices must pass this test: ASCII letters, digits and underscores, not
// empty and not starting with a digit. "_x1" passes; "1x" and "a-b" do not.
bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::ranges::all_of(s, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool opens(char c) {
  return c == '(' || c == '[' || c == '{';
}
bool closes(char c) {
  return c == ')' || c == ']' || c == '}';
}

// Where the text's first white-space character starts (or, with `stops`, one of those ASCII
// characters), or its size.
std::size_t first_break(std::string_view text, std::string_view stops = {}) {
  // The loop has no step of its own because next_code_point moves `at` past the character it
  // reads; `start` keeps where that character began.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = utf8::next_code_point(text, at);
    // The ASCII check comes before the cast, which would otherwise cut a wide character down to a
    // stop: U+0128 would become 0x28, "(".
    if (utf8::is_white_space(c) || (c < 0x80 && stops.find(static_cast<char>(c)) != std::string_view::npos)) {
      return start;
    }
  }
  return text.size();
}

std::vector<std::string> choices_of(std::string_view hint) {
  // Only the first word is considered, so "left|right or nothing" offers left and right, and a bar
  // later in the hint counts for nothing.
  const std::string_view word = hint.substr(0, first_break(hint));
  if (word.find('|') == std::string_view::npos) return {};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = word.find('|', start);
    const std::string_view part =
        word.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    // One part that is no identifier, even an empty one, voids the whole list: "a||b" and "1|2"
    // give no choices.
    if (!is_identifier(part)) return {};
    out.emplace_back(part);
    if (bar == std::string_view::npos) return out;
    start = bar + 1;
  }
}

bool boolean_hint(std::string_view hint) {
  if (hint.size() < 4) return false;
  // A bare "true" may have one more character at most, so "true|auto" is not boolean and goes on
  // to be read as choices.
  return hint.starts_with("bool") || (hint.size() >= 10 && hint.starts_with("true|false")) ||
         (hint.starts_with("true") && hint.size() <= 5);
}

void replace_dialog(DesignApp& app, std::string id, json::Value fields = {}) {
  set_dialog(app, Dialog::new_(std::move(id), fields));
}

}  // namespace

// Reads the first bracketed group as comma-separated fields. From "{name, size?: number, align
// (left|right)}" come name with no hint, an optional size with the hint "number", and align with
// the choices left and right.
std::vector<CommandField> command_fields(std::string_view description) {
  const std::size_t open_at = description.find('{');
  if (open_at == std::string_view::npos) return {};
  // Without a closing bracket the group runs to the end of the description.
  std::size_t end = description.size();
  int depth = 0;
  for (std::size_t i = open_at; i < description.size(); ++i) {
    const char c = description[i];
    if (opens(c)) {
      ++depth;
    } else if (closes(c)) {
      // Bracket kinds are counted alike, so whichever closer brings the depth back to zero ends
      // the group.
      if (depth == 1) {
        end = i;
        break;
      }
      --depth;
    }
  }
  const std::string_view inner = description.substr(open_at + 1, end - open_at - 1);

  std::vector<std::string_view> pieces;
  depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (opens(c)) ++depth;
    if (closes(c)) --depth;
    // A comma inside nested brackets belongs to its field: "range: [min, max]" stays one piece.
    if (c == ',' && depth == 0) {
      pieces.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(inner.substr(start));

  std::vector<CommandField> fields;
  for (std::string_view piece : pieces) {
    piece = utf8::trim_white_space(piece);
    const std::size_t key_end = first_break(piece, "(:");
    std::string_view key = piece.substr(0, key_end);
    std::string_view rest = utf8::trim_white_space(piece.substr(key_end));
    // Brackets come off only when they enclose the whole remainder; the size check keeps the
    // length minus two from wrapping.
    if (rest.size() > 1 && rest.starts_with('(') && rest.ends_with(')')) {
      rest = rest.substr(1, rest.size() - 2);
    } else if (rest.starts_with(':')) {
      rest.remove_prefix(1);
    }
    CommandField field;
    field.hint = std::string(utf8::trim_white_space(rest));
    field.optional = key.ends_with('?');
    while (key.ends_with('?')) key.remove_suffix(1);
    // This also drops the empty pieces left by "{}" or a trailing comma.
    if (!is_identifier(key)) continue;
    // The first field of a name wins.
    if (std::ranges::any_of(fields, [&](const CommandField& f) { return f.name == key; })) continue;
    field.name = std::string(key);
    field.boolean = boolean_hint(field.hint);
    // The boolean test goes first, so "true|false" gives a boolean field without choices.
    if (!field.boolean) field.choices = choices_of(field.hint);
    fields.push_back(std::move(field));
  }
  return fields;
}

void open_style_options(DesignApp& app, bool paragraph, std::string_view name) {
  // The two reserved names open no dialog, each only for its own kind of style.
  if (name == (paragraph ? "[No Paragraph Style]" : "[None]")) return;
  json::Object fields;
  fields.insert_or_assign("name", json::Value(name));
  replace_dialog(app, paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                 json::Value(std::move(fields)));
}

void open_new_style(DesignApp& app, bool paragraph) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return;
  json::Object fields;
  // The dialog id is the one used for editing a style; here "new" is set and "name" is left out,
  // with a suggested name in "rename".
  fields.insert_or_assign("new", json::Value(true));
  fields.insert_or_assign("rename", json::Value(next_style_name(*doc->document->styles, paragraph)));
  replace_dialog(app, paragraph ? "paragraphStyleOptions" : "characterStyleOptions",
                 json::Value(std::move(fields)));
}

}  // namespace qv::ui::dialogs
