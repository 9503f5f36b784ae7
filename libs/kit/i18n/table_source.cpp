#include "kit/i18n/table_source.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/utf8.hpp"

namespace qv::i18n::source {
namespace {

std::string where(std::string_view file, std::size_t line) {
  return std::string(file) + ":" + std::to_string(line) + ": ";
}

// The checks every row of every table passes: UTF-8, nothing empty, the key's placeholders kept.
std::expected<void, std::string> check_value(std::string_view key, std::string_view value,
                                             std::string_view what) {
  if (!utf8::valid(key) || !utf8::valid(value)) return std::unexpected(std::string("text is not UTF-8"));
  if (key.empty()) return std::unexpected(std::string("empty key"));
  if (value.empty())
    return std::unexpected("empty " + std::string(what) + " translation of " + utf8::quote(key));
  if (placeholders(key) != placeholders(value)) {
    return std::unexpected("the " + std::string(what) + " translation " + utf8::quote(value) +
                           " has other placeholders than its key " + utf8::quote(key));
  }
  return {};
}

// The lines of a file, without their line feeds; a carriage return is refused later as an odd byte.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text with its backslash escapes resolved. `escapes` pairs each letter allowed after a backslash
// with the byte it stands for; `raw` names a byte that may appear only escaped, with what it is called
// in the refusal; `unit` is what the text is called ("cell", "string").
std::expected<std::string, std::string> unescape(std::string_view text, std::string_view escapes,
                                                 std::pair<char, std::string_view> raw,
                                                 std::string_view unit) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == raw.first) return std::unexpected(std::string(raw.second) + " in a " + std::string(unit));
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return std::unexpected("backslash at the end of a " + std::string(unit));
    std::size_t at = 0;
    while (at < escapes.size() && escapes[at] != text[i]) at += 2;
    if (at >= escapes.size()) return std::unexpected("unknown escape \\" + std::string(1, text[i]));
    out += escapes[at + 1];
  }
  return out;
}

// A TSV cell: \t, \n, \\ and \4 only; a carriage return is refused rather than guessed at.
std::expected<std::string, std::string> unescape_cell(std::string_view cell) {
  // "\4" is the separator between a context and its text in a key ("credits\4First").
  return unescape(cell, "t\tn\n\\\\4\x04", {'\r', "carriage return"}, "cell");
}

// The content of one PO string: "..." with C escapes, nothing after the closing quote.
std::expected<std::string, std::string> po_string(std::string_view text) {
  text = utf8::trim_white_space(text);
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return std::unexpected(std::string("expected a quoted string"));
  }
  return unescape(text.substr(1, text.size() - 2), "n\nt\tr\r\"\"\\\\", {'"', "unescaped quote"}, "string");
}

}  // namespace

std::vector<std::string_view> placeholders(std::string_view text) {
  std::vector<std::string_view> found;
  auto name_start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto name_char = [&](char c) { return name_start(c) || (c >= '0' && c <= '9'); };
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    if (end >= text.size() || !name_start(text[end])) continue;
    while (end < text.size() && name_char(text[end])) ++end;
    if (end < text.size() && text[end] == '}') found.push_back(text.substr(open, end + 1 - open));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::expected<std::vector<SharedRow>, std::string> read_shared_tsv(std::string_view text,
                                                                   std::string_view file) {
  static constexpr std::array<std::string_view, 6> kColumns = {"en", "de", "fr", "es", "ja", "zh"};
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.empty() || lines[0] != "en\tde\tfr\tes\tja\tzh") {
    return std::unexpected(where(file, 1) + "the header must be the six columns en de fr es ja zh");
  }
  std::vector<SharedRow> rows;
  std::set<std::string, std::less<>> keys;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (line.empty()) continue;
    SharedRow row;
    std::size_t cell = 0, start = 0;
    for (;; ++cell) {
      std::size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) tab = line.size();
      if (cell == row.cells.size()) return std::unexpected(where(file, n + 1) + "more than six cells");
      auto value = unescape_cell(line.substr(start, tab - start));
      if (!value) return std::unexpected(where(file, n + 1) + value.error());
      row.cells[cell] = std::move(*value);
      if (tab == line.size()) break;
      start = tab + 1;
    }
    if (cell + 1 != row.cells.size()) return std::unexpected(where(file, n + 1) + "fewer than six cells");
    for (std::size_t c = 1; c < row.cells.size(); ++c) {
      // An empty cell is a language that has no translation of the key yet: it shows the English
      // text, as a cell repeating the key does. The translators' check tells the two apart. A key
      // with a context ("credits\4First") stays empty there: the text's own row is used instead.
      if (row.cells[c].empty()) {
        if (row.cells[0].find('\x04') != std::string::npos) continue;
        row.cells[c] = row.cells[0];
      }
      if (auto ok = check_value(row.cells[0], row.cells[c], kColumns[c]); !ok) {
        return std::unexpected(where(file, n + 1) + ok.error());
      }
    }
    if (!keys.insert(row.cells[0]).second) {
      return std::unexpected(where(file, n + 1) + "duplicate key " + utf8::quote(row.cells[0]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<std::vector<PoEntry>, std::string> read_po(std::string_view text, std::string_view file) {
  enum class Field { none, context, key, value };
  struct Pending {
    PoEntry entry;
    bool has_key = false, has_value = false, fuzzy = false;
    std::size_t line = 0;
  };
  std::vector<PoEntry> entries;
  std::set<std::pair<std::string, std::string>, std::less<>> seen;
  Pending pending;
  Field field = Field::none;
  bool flags_for_next = false;  // "#, fuzzy" seen since the last entry

  auto finish = [&]() -> std::expected<void, std::string> {
    if (!pending.has_key && pending.entry.context.empty()) return {};
    if (!pending.has_key || !pending.has_value)
      return std::unexpected(where(file, pending.line) + "incomplete entry");
    const bool header = pending.entry.key.empty() && pending.entry.context.empty();
    if (!header && !pending.fuzzy) {
      if (auto ok = check_value(pending.entry.key, pending.entry.value, "PO"); !ok) {
        return std::unexpected(where(file, pending.line) + ok.error());
      }
      if (!seen.emplace(pending.entry.context, pending.entry.key).second) {
        return std::unexpected(where(file, pending.line) + "duplicate key " + utf8::quote(pending.entry.key));
      }
      entries.push_back(std::move(pending.entry));
    }
    pending = Pending{};
    field = Field::none;
    return {};
  };

  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = utf8::trim_white_space(lines[n]);
    const std::size_t number = n + 1;
    if (line.empty()) continue;
    if (line.starts_with('#')) {
      if (line.starts_with("#,") && line.find("fuzzy") != std::string_view::npos) flags_for_next = true;
      continue;
    }
    auto start_field = [&](Field f, std::string_view rest) -> std::expected<void, std::string> {
      // A new msgctxt or msgid after a complete entry starts the next one.
      if ((f == Field::context || f == Field::key) && pending.has_value) {
        if (auto done = finish(); !done) return done;
      }
      if (f == Field::value && !pending.has_key)
        return std::unexpected(where(file, number) + "msgstr without msgid");
      if (f == Field::key && pending.has_key)
        return std::unexpected(where(file, number) + "msgid twice in one entry");
      if (pending.line == 0) {
        pending.line = number;
        pending.fuzzy = std::exchange(flags_for_next, false);
      }
      auto value = po_string(rest);
      if (!value) return std::unexpected(where(file, number) + value.error());
      field = f;
      std::string& target = f == Field::context ? pending.entry.context
                            : f == Field::key   ? pending.entry.key
                                                : pending.entry.value;
      target = std::move(*value);
      if (f == Field::key) pending.has_key = true;
      if (f == Field::value) pending.has_value = true;
      return {};
    };
    std::expected<void, std::string> step;
    if (line.starts_with("msgctxt ")) {
      step = start_field(Field::context, line.substr(8));
    } else if (line.starts_with("msgid ")) {
      step = start_field(Field::key, line.substr(6));
    } else if (line.starts_with("msgstr ")) {
      step = start_field(Field::value, line.substr(7));
    } else if (line.starts_with('"')) {
      if (field == Field::none) return std::unexpected(where(file, number) + "a string outside an entry");
      auto value = po_string(line);
      if (!value) return std::unexpected(where(file, number) + value.error());
      (field == Field::context ? pending.entry.context
       : field == Field::key   ? pending.entry.key
                               : pending.entry.value) += *value;
    } else if (line.starts_with("msgid_plural") || line.starts_with("msgstr[")) {
      return std::unexpected(where(file, number) + "plural forms are not used by the interface's tables");
    } else {
      return std::unexpected(where(file, number) + "not a PO line");
    }
    if (!step) return std::unexpected(step.error());
  }
  if (auto done = finish(); !done) return std::unexpected(done.error());
  return entries;
}

std::string cpp_literal(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      // Octal escapes stop after three digits; hex escapes would swallow a following digit.
      out += '\\';
      out += static_cast<char>('0' + ((u >> 6) & 7));
      out += static_cast<char>('0' + ((u >> 3) & 7));
      out += static_cast<char>('0' + (u & 7));
    } else {
      out += c;  // UTF-8 passes through: the source files are UTF-8
    }
  }
  out += '"';
  return out;
}

}  // namespace qv::i18n::source
