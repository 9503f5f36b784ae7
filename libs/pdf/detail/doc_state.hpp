#pragma once
// The state one document shares with its pages and surfaces: the file bytes written so far, the
// object numbers and offsets, the objects written once and shared (graphics states, colour spaces,
// shadings, patterns), and the first error recorded.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/detail/font_state.hpp"
#include "pdf/document.hpp"
#include "pdf/object.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf::detail {

// How a stream's data is deflated: content streams (the drawing operators of pages and forms) at a
// fast level (the default one took two thirds of exporting many drawn items for streams a tenth
// smaller); fonts, pictures and profiles at the default level.
enum class Packing : std::uint8_t { content, data };

// Flate compression at the level of its packing, through base/deflate.hpp (libdeflate, with a
// compressor kept by each thread that deflates).
class Deflater {
 public:
  explicit Deflater(Packing packing = Packing::data);
  // The zlib stream of `data`; empty when deflating fails (never seen, but then the data goes
  // plain). Large data is deflated in blocks on several threads.
  std::string compress(std::string_view data);

 private:
  Packing packing_;
};

// Page content streams deflated on threads of their own, each whole with a deflater of the thread's
// (so each is the stream one deflater would make), handed back in the order given. Threads start as
// streams wait for one, up to kThreads and the cores this process may run on less those drawing the
// pages, and end with the packer. Short streams are queued without waking a thread: one is woken once kBatch of
// them wait, and a stream no thread has taken by the time it is popped is deflated by the caller.
class StreamPacker {
 public:
  StreamPacker() = default;
  ~StreamPacker();
  StreamPacker(const StreamPacker&) = delete;
  StreamPacker& operator=(const StreamPacker&) = delete;

  struct Stream {
    std::uint32_t num = 0;
    std::string data;
    std::string packed;  // empty: zlib failed
    bool done = false;
  };
  // Queues `data` for object `num`, taking it; false (nothing queued, `data` left as it was) when no
  // thread runs and none can be had. A `short_stream` wakes no thread until kBatch wait untaken.
  bool push(std::uint32_t num, std::string& data, bool short_stream = false);
  // Queues a stream deflated already (into `packed`, empty for plain), in its place among the others;
  // no thread takes it.
  void push_done(std::uint32_t num, std::string data, std::string packed);
  std::size_t queued() const { return queue_.size(); }
  // The oldest stream queued, once deflated (rethrowing what deflating it threw), by `deflater` here
  // when no thread has taken it. Only when queued().
  Stream pop(Deflater& deflater);
  // How many threads draw the pages at once (1 unless said); before the first push.
  void set_drawing_threads(std::size_t threads) { drawing_threads_ = std::max<std::size_t>(threads, 1); }

  static constexpr std::size_t kThreads = 3;
  static constexpr std::size_t kBatch = 4;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_. Streams are counted from the first ever queued: queue_ starts at `front_`,
  // and `claimed_` are taken by a thread or passed over as done already (never fewer than front_).
  // A stream stays where it is while a thread deflates it: the queue only grows at its back and
  // loses streams already done at its front.
  std::deque<Stream> queue_;
  std::size_t front_ = 0;
  std::size_t claimed_ = 0;
  std::size_t idle_ = 0;
  std::optional<std::size_t> most_threads_;  // found at the first push
  std::size_t drawing_threads_ = 1;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A page as the page tree will list it: its object number is taken when the page starts (so pages
// keep the order they were started in); its dictionary entries after /Parent are filled when it ends.
struct PageRecord {
  std::uint32_t num = 0;
  std::string entries;
  bool done = false;
  float height = 1;
  std::vector<Link> links;  // added while the page is open, written with the document
  std::optional<std::uint32_t> struct_parents;  // its key in the parent tree, when it has structure content
};

// A section of structure content: the page it is shown on, the group form holding it (0: the page's
// own content) and its identifier there.
struct MarkRecord {
  std::uint32_t page = 0;
  std::uint32_t form = 0;
  std::uint32_t mcid = 0;
};

// A 128-bit hash (XXH3) of bytes the document holds once: keys of a fixed size, so that a document of
// 100,000 pages neither copies nor rehashes each page's texts.
struct HashKey {
  std::uint64_t low = 0, high = 0, size = 0;
  bool operator==(const HashKey&) const = default;
};
HashKey hash_key(std::string_view bytes);

// Values by HashKey in one array of slots, probed in turn from the key's low bits (the keys are hashes
// already) and kept at most half full. A document of 100,000 pages looks keys up for every page and
// for most objects it shares: a node per entry (std::unordered_map) cost a cache miss more per look-up,
// an allocation per entry and as many frees when the document ended. Entries are only ever added.
template <typename V>
class HashKeyTable {
 public:
  const V* find(const HashKey& key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(key.low) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  // Adds `value` under `key`, which is not in the table.
  void insert(const HashKey& key, V value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    place(Slot{key, std::move(value), true});
    ++size_;
  }

 private:
  struct Slot {
    HashKey key;
    V value{};
    bool used = false;
  };
  void place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(slot.key.low) & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = std::move(slot);
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size());
    old.swap(slots_);
    for (Slot& s : old) {
      if (s.used) place(std::move(s));
    }
  }
  std::vector<Slot> slots_;  // a power of two of them, or none
  std::size_t size_ = 0;
};

struct DocState {
  explicit DocState(Settings s);

  Settings settings;
  Metadata metadata;
  // The file so far, in the vector finish() hands over, so the finished file is never copied.
  std::vector<std::uint8_t> out;
  std::vector<std::uint64_t> offsets;  // by object number (0 unused); 0 = not written yet
  std::uint32_t catalog = 0;
  std::uint32_t page_tree = 0;
  std::vector<PageRecord> pages;
  // Objects written once (share), by their text's hash, with where that text lies in `out`: a hit is
  // confirmed by the bytes themselves.
  struct SharedObject {
    std::uint32_t num = 0;
    std::uint64_t at = 0;
  };
  HashKeyTable<SharedObject> shared;
  // Forms of placed paths (Surface::place_path) by what their content depends on: the decimals,
  // the fill rule or stroke settings and the path's own bits.
  std::unordered_map<std::string, std::uint32_t> placed_forms;
  std::optional<Error> error;
  // A document drawing one page ahead of its turn on another thread (PageAhead): it adds nothing to
  // any file, and numbering an object or recording an error spoils the page, which is then drawn in
  // its turn. Every change drawing makes to a document but its fonts' drawing state and uses_cmyk
  // numbers an object.
  bool ahead = false;
  bool spoiled = false;
  // The fonts taken, by EmbeddedFont::id.
  std::vector<std::unique_ptr<FontState>> fonts;
  // Copies of them for pages drawn ahead, made again when a font's drawing state changed.
  std::vector<std::shared_ptr<const FontState>> frozen_fonts;
  // Image XObjects by a 128-bit hash of what made them, with where their data lies in `out`, so a
  // hit is confirmed by the bytes themselves.
  struct WrittenImage {
    std::uint32_t object = 0;
    std::uint64_t data_offset = 0, data_size = 0, mask_offset = 0, mask_size = 0;
  };
  std::unordered_multimap<std::string, WrittenImage> images;
  std::unordered_set<std::uint32_t> image_objects;
  // Page content streams without structure content by hash and length (Page::finish).
  HashKeyTable<std::uint32_t> page_contents;
  // Forms of placed PDF pages (Document::add_pdf_page), which Surface::draw_form may draw.
  std::unordered_set<std::uint32_t> form_objects;
  // Layers of placed PDFs, listed in the catalog's /OCProperties in the order first placed, each with
  // whether it is off.
  std::vector<std::pair<std::uint32_t, bool>> layers;
  std::unordered_set<std::uint32_t> layer_objects;
  // ICCBased streams by component count and profile bytes.
  std::unordered_map<std::string, std::uint32_t> icc_profiles;
  // Tagged documents: every section of structure content, by MarkId; the parent-tree keys given to
  // pages and forms, each with the sections of its content in identifier order; the tree's elements.
  std::vector<MarkRecord> marks;
  std::vector<std::vector<std::uint32_t>> struct_parents;
  std::vector<StructElement> structure;
  // Tagged documents: every link annotation by AnnotId, as (page, its place in the page's links).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> annots;
  std::optional<std::vector<OutlineItem>> outline;
  bool uses_cmyk = false;  // DeviceCMYK anywhere, alternates and shadings included
  Deflater deflater;
  Deflater content_deflater{Packing::content};
  // Page content streams are deflated on threads of their own while the following pages are drawn
  // (deflating took about as long as drawing). A page's stream is written into the file when
  // kPagesQueued more pages have ended, or the document does, after whatever was written meanwhile,
  // so the file's bytes do not depend on how the threads ran; the queue lets the drawing go on while
  // a loaded machine keeps the threads waiting. Streams shorter than kPackHereBelow are queued
  // without a wake-up each (StreamPacker's batches): waking a thread for each cost more than
  // deflating it (100,000 pages of a few items spent most of their export in the kernel's futex
  // calls), and deflating them all here was a fifth of that export.
  static constexpr std::size_t kPagesQueued = 8;
  static constexpr std::size_t kPackHereBelow = 4096;
  StreamPacker packer;

  void put(std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
  std::uint32_t alloc();
  // LF "N 0 obj" LF, the object's offset noted at its number.
  void begin_object(std::uint32_t num);
  // LF "N 0 obj" LF body LF "endobj".
  void write_object(std::uint32_t num, std::string_view body);
  // A stream: `entries` is the dictionary's text between "<<" and ">>" without /Length and /Filter,
  // which follow it. Data shorter than kPlainBelow stays plain: it would hardly shrink, and a zlib
  // reset costs more than writing it (a deep stack of groups writes one short form per level).
  void write_stream(std::uint32_t num, std::string_view entries, std::string_view data, bool compress,
                    Packing packing = Packing::data);
  static constexpr std::size_t kPlainBelow = 128;
  // A page's content stream, `data`, written as write_stream would: queued for the packer when it
  // is to be deflated (deflated and written at once where no thread can be had), written into the
  // file by a later call of this or of write_pending.
  void write_page_stream(std::uint32_t num, std::string data);
  // Waits for the queued page streams and writes them, in order.
  void write_pending();
  // The number of an object with this body, written the first time the body is asked for.
  std::uint32_t share(std::string_view body);
  // Keeps the first error only: later ones are usually its consequences.
  void fail(std::string message);
};

// The content of a page or form, as the surface leaves it when it ends.
struct Content {
  std::string ops;
  std::string resources;  // a dictionary's text ("<<...>>")
  Rect bbox;              // what was drawn, in the content's own coordinates
  std::vector<std::uint32_t> marks;  // its sections of structure content (MarkId values) by MCID
};

struct SurfaceState;
// A surface drawing a page of the given height (its content starts with the flip to y down).
Surface make_page_surface(DocState& doc, float height, std::uint32_t page);
// Ends the page content: closes what is left open (recording the error) and hands it over.
Content finish_page_surface(Surface& surface);

}  // namespace qv::pdf::detail
