#include "engine/session.hpp"

#include "compose/cache.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/ascii.hpp"
#include "base/release.hpp"
#include "base/utf8.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/counts.hpp"
#include "engine/guard.hpp"
#include "engine/history.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/neighbours.hpp"
#include "engine/recovery/store.hpp"
#include "engine/registry.hpp"
#include "fonts/fontdb.hpp"

namespace qv {
namespace {

using detail::saturating_inc;

// The process-wide document counter: every open document gets the next value, never reused.
std::atomic<std::uint64_t> g_next_uid{1};

// A decimal number of digits only, as u64; none when empty, not all digits, or too large.
std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// A page number from 1 to `count` as its index.
std::optional<std::size_t> page_index(std::optional<std::uint64_t> number, std::size_t count) {
  if (!number || *number < 1 || *number > count) return std::nullopt;
  return static_cast<std::size_t>(*number - 1);
}

// A rough measure of what a JSON value holds, walked without recursion.
std::size_t json_weight(const json::Value& root) {
  std::size_t bytes = 0;
  std::vector<const json::Value*> stack{&root};
  while (!stack.empty()) {
    const json::Value* v = stack.back();
    stack.pop_back();
    if (const json::String* s = v->if_string()) {
      bytes += s->size();
    } else if (const json::Array* a = v->if_array()) {
      bytes += 8;
      for (const json::Value& e : *a) stack.push_back(&e);
    } else if (const json::Object* o = v->if_object()) {
      bytes += 8;
      for (const json::Member& m : *o) {
        bytes += m.key.size();
        stack.push_back(&m.value);
      }
    } else {
      bytes += 8;
    }
  }
  return bytes;
}

}  // namespace

std::uint64_t next_document_uid() { return g_next_uid.fetch_add(1, std::memory_order_relaxed); }

// ---- DocState -------------------------------------------------------------------------------------

DocState::DocState(Document doc, std::optional<std::filesystem::path> file)
    : document(std::make_shared<const Document>(std::move(doc))),
      saved(document),
      path(std::move(file)),
      uid(next_document_uid()) {
  if (!document->layers.empty()) active_layer = document->layers.front().id;
}

std::string DocState::title() const {
  if (path) {
    const std::filesystem::path name = path->filename();
    const std::string& text = name.native();
    if (!text.empty() && text != "." && text != "..") return utf8::lossy(text);
  }
  return document->title;
}

// ---- Command log ----------------------------------------------------------------------------------

void CommandLog::push(std::string name, json::Value params) {
  const std::size_t weight = json_weight(params) + name.size();
  entries_.push_back({{std::move(name), std::move(params)}, weight});
  bytes_ += weight;
  ++pushed_;
  while (entries_.size() > 1 && (entries_.size() > max_entries_ || bytes_ > max_bytes_)) {
    bytes_ -= entries_.front().bytes;
    entries_.pop_front();
  }
}

void CommandLog::pop_back() {
  if (entries_.empty()) return;
  bytes_ -= entries_.back().bytes;
  entries_.pop_back();
}

void DocState::raise_selection_revision() { selection_revision = saturating_inc(selection_revision); }

void DocState::set_selection(Selection next) {
  if (next != selection) raise_selection_revision();
  selection = std::move(next);
  revision = saturating_inc(revision);
}

bool DocState::select_text_frame() {
  if (!selection.text) return false;
  const TextSel text = *selection.text;
  selection.text.reset();
  selection.items.clear();
  const Story* story = document->story(text.story);
  if (!story || story->frames.empty()) return true;
  selection.cells.reset();
  // The frame the text was shown in, unless the thread no longer holds it.
  const bool recorded_in_thread =
      text.frame && std::find(story->frames.begin(), story->frames.end(), *text.frame) != story->frames.end();
  selection.items = {recorded_in_thread ? *text.frame : story->frames.front()};
  return true;
}

void push_undo(DocState& doc, HistoryEntry entry, const Document* gives) {
  History& h = doc.history;
  h.handed = std::max(h.handed, release_history(h.redo));
  if (h.scripting && h.undo.size() > h.kept) {
    // The entry above the kept ones already goes back to where the script's steps began.
    h.handed = std::max(h.handed, release_history_entry(std::move(entry)));
    return;
  }
  if (!h.undo.empty() && h.undo.back().base) {
    HistoryEntry& top = h.undo.back();
    if (!gives) gives = entry.document.get();
    if (gives == top.base.get() && !h.scripting) {
      // The new entry gives back the document the top one was taken against: a delta on the entry
      // above it from now on, as any other.
      h.handed = std::max(h.handed, base::release_later(std::move(top.base)));
      top.base.reset();
    } else if (!make_history_entry_whole(top)) {
      h.handed = std::max(h.handed, release_history(h.undo));
    }
  }
  h.undo.push_back(std::move(entry));
  // The oldest step past the kept ones goes: the oldest of all unless a script is running.
  const std::size_t kept = std::min(h.kept, h.undo.size());
  // The entry at `kept` is the base of no delta: the one below it is either the oldest or a step from
  // before the running script, which stays whole.
  if (h.undo.size() - kept > std::max<std::size_t>(h.limit, 1)) {
    h.handed = std::max(h.handed, release_history_entry(std::move(h.undo[kept])));
    h.undo.erase(h.undo.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  h.handed = std::max(h.handed, settle_history(h.undo, h.kept, doc.saved.get()));
}

// ---- Session --------------------------------------------------------------------------------------

Session::Session() : Session(std::span<const CommandSpec>(), false) {}

Session::Session(std::span<const CommandSpec> specs) : Session(specs, true) {}

Session::Session(std::span<const CommandSpec> specs, bool own_registry)
    : tool(tools::create("selection")),
      cache(std::make_shared<compose::cache::Cache>(fonts::FontDb::global(), compose::cache::document_indexes())),
      registry_(specs),
      own_registry_(own_registry),
      text_fit_(std::make_shared<ComposedTextFit>(cache)) {
  guard::install_panic_hook();
  idml = cmd::interchange::program_backend();
}

// What the session handed to the releaser thread (old undo states) is gone before the session's own
// parts are: nothing it handed over outlives the session. Only its own hand-overs are waited for: a
// session that gave nothing over (a detached export's, which pushes no undo) ends at once, however
// much the other sessions and the composition cache gave the releaser meanwhile.
Session::~Session() {
  base::ReleaseTicket ticket = handed_;
  for (const DocState& d : docs) ticket = std::max(ticket, d.history.handed);
  base::release_pending(ticket);
}

std::span<const CommandSpec> Session::registry() const { return own_registry_ ? registry_ : command_specs(); }

const fonts::FontDb& Session::fonts() const { return cache ? cache->fonts() : fonts::FontDb::global(); }

std::vector<CommandInfo> Session::commands() const {
  std::vector<CommandInfo> out;
  const auto specs = registry();
  out.reserve(specs.size());
  for (const CommandSpec& s : specs) out.push_back(s.info(*this));
  return out;
}

DocState* Session::active_doc() { return active && *active < docs.size() ? &docs[*active] : nullptr; }
const DocState* Session::active_doc() const { return active && *active < docs.size() ? &docs[*active] : nullptr; }

EngineResult<DocState*> Session::doc_mut() {
  if (DocState* d = active_doc()) return d;
  return std::unexpected(EngineError::no_document());
}

void Session::end_merge_preview(DocState& doc) {
  doc.merge_preview = false;
  doc.preview_record.reset();
  if (doc.merge_kept) {
    doc.document = std::move(doc.merge_kept);
    doc.merge_kept.reset();
    doc.revision = saturating_inc(doc.revision);
  }
}

bool Session::ends_merge_preview(const CommandSpec& spec, std::string_view name) {
  return (spec.undoable || spec.recorded) && name != "data.preview" && name != "file.recovery.save";
}

std::size_t Session::add_document(DocState doc) {
  if (DocState* current = active_doc()) end_merge_preview(*current);
  find.reset();
  docs.push_back(std::move(doc));
  active = docs.size() - 1;
  return *active;
}

void Session::set_active(std::size_t index) {
  if (index >= docs.size() || active == index) return;
  find.reset();
  if (DocState* previous = active_doc()) end_merge_preview(*previous);
  active = index;
}

void Session::close_document(std::size_t index) {
  if (active == index && index < docs.size()) end_merge_preview(docs[index]);
  recovery::discard_document(*this, index, recovery_dir);
  if (index >= docs.size()) return;
  find.reset();
  handed_ = std::max(handed_, docs[index].history.handed);
  docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(index));
  if (docs.empty()) {
    active.reset();
  } else {
    active = std::min(index, docs.size() - 1);
  }
}

std::optional<std::size_t> Session::resolve_page(std::string_view reference) const {
  const DocState* d = active_doc();
  if (!d) return std::nullopt;
  const Document& doc = *d->document;
  const std::size_t count = page_count(doc);
  const std::string_view text = utf8::trim_white_space(reference);
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    std::string_view number = text.substr(1);
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    return page_index(parse_decimal(number), count);
  }
  if (!prefs.absolute_page_numbers) {
    for (std::size_t i = 0; i < count; ++i) {
      if (ascii::equals_ignore_case(doc.page_name(i), text)) return i;
    }
  }
  return page_index(parse_decimal(text), count);
}

}  // namespace qv
