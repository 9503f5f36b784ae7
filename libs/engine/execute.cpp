// Running a command: the lookup, the availability check, the handler and the bookkeeping after it,
// all under the command guard; the edit transaction's commit; Smart Text Reflow.
#include <algorithm>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "base/log.hpp"
#include "compose/cache.hpp"
#include "doc/story/story.hpp"
#include "doc/story/text_follow.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "format/compare.hpp"
#include "engine/detail/counts.hpp"
#include "engine/guard.hpp"
#include "engine/history.hpp"
#include "engine/neighbours.hpp"
#include "engine/recovery/store.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

using detail::saturating_inc;

constexpr std::size_t kReflowMaxPages = 500;
constexpr std::string_view kReflowLabel = "Smart Text Reflow";

constexpr std::string_view kTransformCommands[] = {"transform.move", "transform.flip", "transform.scale",
                                                  "transform.shear", "transform.rotate"};

// Counts a running execute for as long as it lives, also when a fault unwinds it.
class DepthGuard {
 public:
  DepthGuard(std::size_t& depth, bool counts) : depth_(depth), counts_(counts) {
    if (counts_) ++depth_;
  }
  ~DepthGuard() {
    if (counts_) --depth_;
  }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::size_t& depth_;
  bool counts_;
};

// The top-level items of the document spreads that lie on page `page`.
std::vector<ItemId> top_level_items_on(const Document& doc, std::size_t page) {
  std::vector<ItemId> out;
  for (const Shared<Spread>& s : doc.spreads) {
    for (const Shared<Item>& item : s->items) {
      if (doc.page_of_item(item->id) == page) out.push_back(item->id);
    }
  }
  return out;
}

// Has the text holding the caret copied ahead of the next keystroke (Tracked::copy_ahead): the
// keystroke then writes that copy instead of copying a long story's text itself. The copy is shaped
// for typing going on as it went: when the text's last edit ended at the caret, for one that grows
// the text as much again (a letter after a letter, a Backspace after a Backspace), else for a letter.
// None for the text a keystroke wrote in place as it stands (`written`, its stamp): the next
// keystroke writes it in place too, as long as nothing else comes to hold the document, and a copy
// would be made only for that write to let it go.
void copy_caret_text_ahead(const DocState& d, std::optional<std::uint64_t> written) {
  if (!d.selection.text || !d.document) return;
  const TextSel& sel = *d.selection.text;
  const Story* s = d.document->text_story(sel.story, sel.cell);
  if (!s) return;
  if (written && s->text.stamp() == *written) return;
  if (sel.anchor != sel.focus) {
    s->text.copy_ahead();
    return;
  }
  std::ptrdiff_t growth = 1;
  if (s->text_log && !s->text_log->empty() && s->text_log->back().to == s->text.stamp()) {
    const std::span<const TextReplaced> last = s->text_log->back().replaced();
    if (last.size() == 1 && last[0].at + last[0].inserted == sel.focus) {
      const std::ptrdiff_t grew =
          static_cast<std::ptrdiff_t>(last[0].inserted) - static_cast<std::ptrdiff_t>(last[0].removed);
      // A keystroke's worth: a character of up to four bytes typed or taken out.
      if (grew != 0 && grew >= -4 && grew <= 4) growth = grew;
    }
  }
  s->text.copy_ahead(sel.focus, growth);
}

// The note of an earlier write carried on through a second write of the same text: the state it
// names shows the text as written twice now, and reads as it was through one note spanning both.
// `text` is the text after the second write, which put `added` bytes at `at` in place of `removed`.
// The earlier note's stretch and the second write's, in the text between the two, are joined with
// whatever lies between them, so the note costs the bytes from one to the other (typing: the keys
// typed since the state shown). None when the earlier note does not fit the text.
std::optional<DocState::WrittenOver> carry_note(const DocState::WrittenOver& first, std::string_view text,
                                                std::size_t at, std::size_t added, std::string_view removed) {
  if (at > text.size() || added > text.size() - at) return std::nullopt;
  // The text between the writes is `between` bytes long; the first note's stretch lies within it.
  const std::size_t between = text.size() - added + removed.size();
  if (first.at > between || first.added > between - first.at) return std::nullopt;
  const std::size_t lo = std::min(first.at, at);
  const std::size_t hi = std::max(first.at + first.added, at + removed.size());
  // Bytes [lo, hi) of the text between, read from the text now with the second write taken back.
  std::string mid;
  mid.reserve(hi - lo);
  mid.append(text.substr(lo, at - lo)).append(removed);
  mid.append(text.substr(at + added, hi - at - removed.size()));
  // The same stretch as the state noted held it: the first note's bytes taken back as well.
  DocState::WrittenOver out{first.document, first.story, lo, hi - lo - removed.size() + added, {}};
  out.removed.reserve(hi - lo - first.added + first.removed.size());
  out.removed.append(mid, 0, first.at - lo).append(first.removed).append(mid, first.at + first.added - lo);
  return out;
}

// Lets the commands a command runs meet no grant of a write in place made for its own edit: only
// the keystroke's own edit may write in place.
class GrantSetAside {
 public:
  GrantSetAside() : outer_(std::exchange(detail::text_write_in_place(), nullptr)) {}
  ~GrantSetAside() { detail::text_write_in_place() = outer_; }
  GrantSetAside(const GrantSetAside&) = delete;
  GrantSetAside& operator=(const GrantSetAside&) = delete;

 private:
  detail::TextWriteInPlace* outer_;
};

}  // namespace

Session::TextInPlaceScope::TextInPlaceScope(Session& session) : session_(session) {
  DocState* doc = session.active_doc();
  if (!doc) return;
  story_ = session.grant_text_in_place(*doc, grant_, reads_note_);
  if (!story_) return;
  uid_ = doc->uid;
  before_ = doc->document;
  // The composition cache keeping the story learns what the write changed before anything reads it.
  if (session.cache) {
    cache_ = session.cache;
    written_ = before_->story(*story_);
    grant_.context = this;
    grant_.after_write = [](void* context, const detail::TextWriteInPlace& grant) {
      const TextInPlaceScope& scope = *static_cast<const TextInPlaceScope*>(context);
      scope.cache_->text_written(*scope.written_, grant.at, grant.removed.size(), grant.added);
    };
  }
  outer_ = std::exchange(detail::text_write_in_place(), &grant_);
}

void Session::TextInPlaceScope::end() noexcept {
  if (ended_) return;
  ended_ = true;
  if (!story_) return;
  // A write granted and not made holds the cache's lookups off no longer.
  if (cache_) cache_->end_text_write();
  detail::text_write_in_place() = outer_;
  if (grant_.written) {
    ++session_.text_writes.in_place;
    // A view keeping the document from before reads its text through this. A view that still shows
    // the state the write before noted (a key came before the view caught up with the one before)
    // reads it through that note instead, carried on when this write reached the same text, kept as
    // it is when it did not; no view shows the document from before then (write_in_place_views).
    if (DocState* d = session_.doc_with_uid(uid_, 0)) {
      std::optional<DocState::WrittenOver> kept;
      if (const std::optional<DocState::WrittenOver>& w = d->written_over; reads_note_ && w && w->story == *story_) {
        const DocPtr noted = w->document.lock();
        const Story* was = noted && noted != before_ ? noted->story(*story_) : nullptr;
        const Story* now = before_->story(*story_);
        if (was && now) {
          kept = was->text.shares_with(now->text) ? carry_note(*w, now->text, grant_.at, grant_.added, grant_.removed)
                                                  : w;
        }
      }
      d->written_over = kept ? std::move(kept)
                             : DocState::WrittenOver{before_, *story_, grant_.at, grant_.added, grant_.removed};
    }
    session_.written_in_place_ =
        TextInPlace{std::move(before_), *story_, grant_.at, grant_.added, std::move(grant_.removed), false};
  } else if (grant_.refused) {
    ++session_.text_writes.copied;
    session_.text_writes.copied_because = grant_.refused;
  }
  before_.reset();
}

std::optional<StoryId> Session::grant_text_in_place(DocState& d, detail::TextWriteInPlace& grant, bool& reads_note) {
  if (!keystroke_) return std::nullopt;
  keystroke_ = false;
  if (depth_ != 1 || written_in_place_ || !d.document || !d.selection.text || d.selection.text->cell) {
    return std::nullopt;
  }
  const Shared<Story>* slot = d.document->stories.get(d.selection.text->story);
  if (!slot || !*slot) return std::nullopt;
  const Story& story = **slot;
  if (story.text.size() < kTextInPlaceFrom) return std::nullopt;
  // From here on the keystroke is one that could write in place: each refusal is counted.
  const auto copies = [&](std::string because) -> std::optional<StoryId> {
    ++text_writes.copied;
    text_writes.copied_because = std::move(because);
    return std::nullopt;
  };
  if (!text_in_place) return copies("writing in place is off");
  // A gesture's previews and a data-merge preview install documents without an undo step; a link's
  // text is followed by comparing the texts from before and after.
  if (d.interaction || d.merge_preview || d.merge_kept || d.history.scripting || !d.document->hyperlinks.empty()) {
    return copies("a gesture, a preview, a script or hyperlinks");
  }
  // The document is held by the open document, the fault snapshot (execute), the undo step being
  // made (run), when the keystroke before wrote in place and installed it, the undo step above
  // which it is the base, and the views that read it knowing of the write (write_in_place_views).
  // Anyone else (a render job, the saved state) keeps it as it is.
  long held = 3;
  if (!d.history.undo.empty() && d.history.undo.back().base == d.document) ++held;
  // A composition the cache's thread was asked to make of it and has not begun is stale after the
  // edit: it is let go rather than kept against the write.
  if (cache) cache->drop_wish(*d.document);
  if (write_in_place_views) {
    const std::optional<WriteInPlaceViews> views = write_in_place_views(d, story.id);
    if (!views) return copies("a view keeps a state the write must not reach");
    held += views->documents;
    reads_note = views->reads_note;
  }
  if (const long n = d.document.use_count(); n != held) {
    return copies("the document is held " + std::to_string(n) + " times, " + std::to_string(held) + " known");
  }
  // The composition cache may keep the story, and earlier states of it written in place before that
  // share its text: it holds its lookups off from here until the write is noted, and reads those as
  // the write leaves them (Cache::text_written). Refused while a lookup elsewhere looks at the
  // cache's entries or composes from this text (a render job's): the write copies then. One composing
  // another state whose text is its own (the worker setting the story whole as it was a few keys
  // back) lets the write go on.
  compose::cache::Cache::TextWrite kept;
  if (cache) {
    const std::optional<compose::cache::Cache::TextWrite> asked = cache->begin_text_write(story);
    if (!asked) return copies("a composition reads on another thread");
    kept = *asked;
  }
  // Beside those, the story alone holds its text, but for a copy asked for ahead of the keystroke,
  // which the write lets go.
  const long text_holders = story.text.holders();
  if (slot->use_count() != 1 + kept.story || text_holders < 1 || text_holders > 2 + kept.sharing) {
    if (cache) cache->end_text_write();
    return copies("the story or its text is held elsewhere");
  }
  grant.holders = 2 + kept.sharing;
  // The step below the keystroke's is a delta against the document as it is now, before the write:
  // it is taken now, while it can be (settle_history would take it once the keystroke's step is
  // pushed, against the document that step gives back).
  d.history.handed = std::max(d.history.handed, settle_history_top(d.history.undo, d.document, d.saved.get()));
  grant.content = &story.text.get();
  return d.selection.text->story;
}

DocPtr Session::give_back_text_in_place() {
  if (!written_in_place_ || written_in_place_->pushed) return nullptr;
  const TextInPlace w = std::move(*written_in_place_);
  written_in_place_.reset();
  const Shared<Story>* slot = w.before->stories.get(w.story);
  if (!slot || !*slot) return w.before;
  // The story was made by share() or make_mut, and only documents from before the write hold it,
  // and the composition cache, which reads it as it was again.
  Story& story = const_cast<Story&>(**slot);
  const auto give_back = [&] { story.text.give_back(w.at, w.added, w.removed); };
  if (!cache) {
    give_back();
  } else if (!cache->give_text_back(story, give_back)) {
    // A composition under way on another thread may read the story: rather than wait for it (it
    // may take longer than a frame), the story from before is copied with the bytes given back, its
    // stamps kept, and the copy's document stands for the state from before from here on.
    Story whole = story;
    whole.text.replace_untracked(w.at, w.added, std::span<const char>(w.removed.data(), w.removed.size()));
    Document doc = *w.before;
    *doc.stories.get(w.story) = share(std::move(whole));
    DocPtr copy = std::make_shared<const Document>(std::move(doc));
    for (DocState& d : docs) {
      if (d.document == w.before) {
        d.document = copy;
        d.revision = saturating_inc(d.revision);
      }
      if (!d.history.undo.empty() && d.history.undo.back().base == w.before) d.history.undo.back().base = copy;
    }
    written_copy_ = {w.before, copy};
    return copy;
  }
  // The document from before reads as it was again.
  for (DocState& d : docs) {
    if (d.written_over && d.written_over->document.lock() == w.before) d.written_over.reset();
  }
  return w.before;
}

void Session::push_step(DocState& d, std::string label, DocPtr before, Selection selection) {
  if (written_in_place_ && !written_in_place_->pushed && written_in_place_->before == before) {
    TextInPlace& w = *written_in_place_;
    const Shared<Story>* was = before->stories.get(w.story);
    // Nobody but `before` and the composition cache (which knows) holds the story showing the text
    // written.
    std::shared_ptr<const HistoryDelta> delta =
        was && *was && was->use_count() == 1 + (cache ? cache->story_holds(**was) : 0)
            ? text_written_delta(*before, *d.document, w.story, w.at, w.added, w.removed)
            : nullptr;
    if (delta) {
      HistoryEntry entry(std::move(label), nullptr, std::move(selection));
      entry.delta = std::move(delta);
      entry.base = d.document;
      entry.settled = true;
      w.pushed = true;
      push_undo(d, std::move(entry), before.get());
      return;
    }
    if (DocPtr whole = give_back_text_in_place()) before = std::move(whole);
  }
  push_undo(d, {std::move(label), std::move(before), std::move(selection)});
}

struct Session::Snapshot {
  std::uint64_t uid = 0;
  DocPtr document;
  Selection selection;
  std::uint64_t revision = 0;
};

EngineResult<json::Value> Session::execute(std::string_view name, json::Value params) {
  const GrantSetAside no_grant;
  // What a keystroke wrote in place is known until the outermost command ends: its fault snapshot
  // is the document from before the write.
  struct Forget {
    Session* session;
    ~Forget() {
      if (!session) return;
      session->written_in_place_.reset();
      session->written_copy_ = {};
    }
  } const forget{depth_ == 0 ? this : nullptr};
  // 1. What to put back if the command faults.
  std::optional<Snapshot> entry;
  if (const DocState* d = active_doc()) entry = Snapshot{d->uid, d->document, d->selection, d->revision};
  try {
    EngineResult<json::Value> result = run(name, params);
    // A loaded or changed document has its outlines measured for picking on the index's helper
    // thread, ahead of the pointer's next lookup, and the caret's text copied ahead of the next
    // keystroke, unless this one wrote it in place, or the last keystroke did and the text is as it
    // left it (a client's query between keys): the next one will too, as long as nothing else comes
    // to hold the document.
    if (depth_ == 0) {
      if (const DocState* d = active_doc()) {
        hits->prepare(d->document);
        if (written_in_place_ && written_in_place_->pushed) {
          const Story* written = d->document->story(written_in_place_->story);
          text_written_in_place_ = written ? std::optional(written->text.stamp()) : std::nullopt;
        } else {
          copy_caret_text_ahead(*d, text_written_in_place_);
        }
      }
    }
    return result;
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does everywhere in the document model.
    throw;
  } catch (...) {
    return recover(name, entry, std::current_exception());
  }
}

EngineResult<json::Value> Session::run(std::string_view name, json::Value& params) {
  if (depth_ >= kMaxNesting) {
    return std::unexpected(EngineError::unavailable(
        std::string(name), "commands are nested more than " + std::to_string(kMaxNesting) + " levels deep"));
  }
  const DepthGuard running(depth_, true);

  // 2. The spec.
  const CommandSpec* spec = find_command(registry(), name);
  if (!spec) return std::unexpected(EngineError::unknown_command(std::string(name)));

  // 3.
  if (EngineResult<void> available = check_available(*spec, name, params); !available) {
    return std::unexpected(std::move(available.error()));
  }
  if (const std::optional<std::string_view> key = cmd::nul_path_key(params)) {
    return std::unexpected(EngineError::bad_params(std::string(name), "`" + std::string(*key) + "` holds a NUL byte"));
  }

  // 4. A state-changing command ends a data-merge preview before it runs.
  if (ends_merge_preview(*spec, name)) {
    if (DocState* d = active_doc()) end_merge_preview(*d);
  }

  // 5.
  drop_stale_find();

  // 6. The state the undo step goes back to. Only the outermost undoable command of a nest makes
  // the step, Smart Text Reflow and the caption refresh; the commands it runs are part of it.
  std::optional<std::uint64_t> before_uid;
  DocPtr before_document;
  Selection before_selection;
  if (const DocState* d = active_doc()) {
    before_uid = d->uid;
    before_document = d->document;
    before_selection = d->selection;
  }
  const bool inside_undoable = undoable_depth_ > 0;
  const bool makes_step = spec->undoable && !inside_undoable;
  // A plain keystroke may write its story's text in place (grant_text_in_place). Whatever way the
  // command ends, the bytes it took out are given back to the document from before it unless its
  // undo step holds them.
  keystroke_ = makes_step && depth_ == 1 && (name == "text.insert" || name == "text.delete");
  struct GiveBack {
    Session* session;
    ~GiveBack() {
      if (session) session->give_back_text_in_place();
    }
  } const give_back{depth_ == 1 ? this : nullptr};

  // 7. The handler.
  EngineResult<json::Value> result = [&] {
    const DepthGuard undoable(undoable_depth_, spec->undoable);
    return spec->run(*this, params);
  }();
  keystroke_ = false;

  DocState* d = active_doc();
  const bool same_doc = d && before_uid && d->uid == *before_uid;

  // 8. The active layer names a layer of the document.
  if (d) {
    const auto& layers = d->document->layers;
    const bool exists = d->active_layer && std::any_of(layers.begin(), layers.end(), [&](const Layer& l) {
                          return l.id == *d->active_layer;
                        });
    if (!exists) d->active_layer = layers.empty() ? std::nullopt : std::optional<LayerId>(layers.front().id);
  }

  // A handler that failed after an earlier edit of its own succeeded leaves that change in place:
  // it becomes an undo step, so it can be taken back, and the error is returned.
  if (!result) {
    if (makes_step && same_doc && d->document != before_document && !d->interaction) {
      push_step(*d, std::string(spec->label), std::move(before_document), std::move(before_selection));
    }
    return result;
  }

  // 9. Transform Again.
  if (d && std::find(std::begin(kTransformCommands), std::end(kTransformCommands), name) !=
               std::end(kTransformCommands)) {
    record_transform(name, params);
  }

  if (makes_step && d && !d->interaction) {
    // 10.
    if (prefs.smart_text_reflow) reflow_primary_story(*d);
    // 11.
    refresh_captions(*d);
  }

  // 12. One undo step for a change of the active document, going back to the document and the
  // selection from before the command.
  if (makes_step && same_doc && d->document != before_document && !d->interaction) {
    push_step(*d, std::string(spec->label), std::move(before_document), std::move(before_selection));
  }

  // 13. The arguments are execute's own and nothing reads them after this: the log takes them
  // rather than a copy (a tree as deep or as large as a caller sent, copied node by node).
  if (spec->recorded) command_log.push(std::string(name), std::move(params));

  // 14.
  drop_stale_find();
  return result;
}

EngineResult<void> Session::check_available(const CommandSpec& spec, std::string_view name,
                                            const json::Value& params) const {
  // An explicit list of existing objects stands in for a selection, and a story or frame named by
  // the arguments for the text being edited (the handler refuses one that does not exist).
  if (const CheckResult check = spec.enabled ? spec.enabled(*this) : CheckResult{}; !check) {
    if (check.error() == "edit text or select a text frame" && (params.find("story") || params.find("frame"))) return {};
    const std::optional<std::vector<ItemId>> named =
        check.error() == "nothing selected" ? cmd::named_targets(spec, params) : std::nullopt;
    if (!named) return std::unexpected(EngineError::unavailable(std::string(name), check.error()));
    const DocState* d = active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    // One walk of the document for the whole list: it may name thousands of objects.
    const std::vector<std::optional<ItemLocation>> found = d->document->find_each(*named);
    for (std::size_t k = 0; k < named->size(); ++k) {
      if (!found[k]) {
        return std::unexpected(
            EngineError::unavailable(std::string(name), "no object with id " + std::to_string((*named)[k].value)));
      }
    }
  }
  return {};
}

EngineResult<json::Value> Session::recover(std::string_view name, const std::optional<Snapshot>& entry,
                                           const std::exception_ptr& fault) {
  const std::string message = guard::panic_message(fault);
  if (entry) {
    if (DocState* d = active_doc(); d && d->uid == entry->uid) {
      // The document from before a write in place gets its bytes back, also when the undo step
      // holds them.
      DocPtr back = entry->document;
      if (written_in_place_ && written_in_place_->before == entry->document) {
        written_in_place_->pushed = false;
        if (DocPtr whole = give_back_text_in_place()) back = std::move(whole);
      }
      // Given back already as a copy, the written document left as it is.
      if (written_copy_.first && written_copy_.first == back) back = written_copy_.second;
      d->document = std::move(back);
      d->selection = entry->selection;
      d->interaction.reset();
      d->revision = saturating_inc(std::max(d->revision, entry->revision));
    }
  }
  if (recovery_dir) {
    if (const auto saved = recovery::save(*this, *recovery_dir); !saved) {
      log::error(guard::kTarget,
                 "crash recovery save after `" + std::string(name) + "` failed: " + saved.error().message());
    }
  }
  log::error(guard::kTarget, "command `" + std::string(name) + "` panicked: " + message);
  return std::unexpected(EngineError::internal(std::string(name), message));
}

void Session::drop_stale_find() {
  if (!find) return;
  const DocState* d = active_doc();
  if (!d || !find->is_current(*d)) find.reset();
}

DocState* Session::doc_with_uid(std::uint64_t uid, std::size_t hint) {
  if (hint < docs.size() && docs[hint].uid == uid) return &docs[hint];
  const auto it = std::find_if(docs.begin(), docs.end(), [&](const DocState& d) { return d.uid == uid; });
  return it == docs.end() ? nullptr : &*it;
}

void Session::install_edit(DocState& doc, Document changed, Selection selection) {
  if (doc.document) follow_text_edits(*doc.document, changed);
  cmd::datamerge::sync_placeholders(changed);
  changed.sync_endnote_story();
  const bool selection_changed = selection != doc.selection;
  // A write in place that changed the text leaves the document from before showing it: it cannot
  // be compared, but differs (the same bytes written over leave it as it was).
  bool written = false;
  if (written_in_place_ && !written_in_place_->pushed && written_in_place_->before == doc.document) {
    const TextInPlace& w = *written_in_place_;
    const Story* was = doc.document->story(w.story);
    written = !was || w.added != w.removed.size() || was->text.get().compare(w.at, w.added, w.removed) != 0;
  }
  // An edit that left the content as it was (a move by nothing, a colour set to the one it had)
  // keeps the document it started from: the command then makes no undo step, and without a new
  // selection either the revision stays, so no view redraws and nothing counts as unsaved.
  const bool document_changed = !doc.document || written || !format::same_content(*doc.document, changed);
  if (!document_changed && !selection_changed) return;
  if (document_changed) doc.document = std::make_shared<const Document>(std::move(changed));
  if (selection_changed) doc.raise_selection_revision();
  doc.selection = std::move(selection);
  doc.revision = saturating_inc(doc.revision);
  find.reset();
}

void Session::record_transform(std::string_view name, const json::Value& params) {
  const DocState* d = active_doc();
  if (!d) return;
  json::Value step = params;
  if (json::Object* o = step.if_object()) {
    o->erase("ids");
    o->erase("id");
  }
  const bool interacting = d->interaction.has_value();
  TransformAgain& record = transform_again;
  if (record.ids == d->selection.items) {
    if (interacting && record.in_interaction && !record.steps.empty() && record.steps.back().first == name) {
      record.steps.pop_back();
    }
  } else {
    record.steps.clear();
    record.ids = d->selection.items;
  }
  record.steps.emplace_back(std::string(name), std::move(step));
  record.in_interaction = interacting;
}

void Session::reflow_primary_story(DocState& d) {
  const Document& doc = *d.document;
  const std::optional<StoryId> id = doc.settings.primary_story;
  const Story* story = id ? doc.story(*id) : nullptr;
  if (!story) return;

  const std::optional<TextFit::Story> fit = text_fit_->cached(doc, *id);
  if (!fit) return;  // composition cannot tell: nothing to do
  if (story->frames.size() > 1) {
    if (!fit->overset && fit->holds_text(story->frames.back())) return;
  } else if (!fit->overset) {
    return;
  }

  Document copy = doc;
  bool changed = false;
  if (fit->overset) {
    // An error of the autoflow is dropped; what it added stays. Pages and frames it added show as
    // spreads or stories no longer shared with the document (the copy shares every untouched part);
    // an autoflow that found the story fitting, or undid a round that moved nothing on, shares them
    // all.
    (void)text_fit_->autoflow(copy, *id, kReflowMaxPages, kReflowLabel);
    changed = copy.spreads != doc.spreads || copy.stories != doc.stories;
  } else {
    // Each turn removes the last page, so the loop ends within the page count.
    for (;;) {
      const Story* s = copy.story(*id);
      if (!s || s->frames.size() < 2) break;
      const ItemId last = s->frames.back();
      const std::optional<TextFit::Story> now = text_fit_->compose(copy, *id);
      if (!now || now->holds_text(last)) break;
      const std::optional<std::size_t> page = copy.page_of_item(last);
      if (!page) break;
      const std::size_t pages = page_count(copy);
      if (pages < 2 || *page != pages - 1) break;
      if (top_level_items_on(copy, *page) != std::vector<ItemId>{last}) break;
      // The frame and its page go together or not at all: a frame removed from a page that then
      // stays would leave an empty page behind and the thread one frame short.
      Document trial = copy;
      if (!trial.remove_item(last)) break;
      if (!pages::delete_pages(trial, std::vector<std::size_t>{*page})) break;
      copy = std::move(trial);
      changed = true;
    }
  }
  // A reflow that changed nothing installs nothing, so a command that changed nothing makes no step.
  if (!changed) return;
  d.document = std::make_shared<const Document>(std::move(copy));
  d.revision = saturating_inc(d.revision);
}

void Session::refresh_captions(DocState& d) {
  const SharedVector<Shared<Spread>>& spreads = d.document->spreads;
  if (d.without_live_captions == spreads) return;
  // Only the spreads that are not the very objects last found without one are walked.
  std::vector<Shared<Spread>> known = d.without_live_captions.take();
  const auto by_address = [](const Shared<Spread>& a, const Shared<Spread>& b) { return a.get() < b.get(); };
  std::ranges::sort(known, by_address);
  const bool live = std::ranges::any_of(spreads, [&](const Shared<Spread>& s) {
    return s && !std::binary_search(known.begin(), known.end(), s, by_address) && captions::any_live(*s);
  });
  d.without_live_captions.clear();
  if (!live) {
    d.without_live_captions = spreads;
    return;
  }
  Document copy = *d.document;
  if (!captions::refresh_live(copy)) return;
  follow_text_edits(*d.document, copy);
  d.document = std::make_shared<const Document>(std::move(copy));
}

}  // namespace qv
