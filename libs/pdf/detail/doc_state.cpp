#include "pdf/detail/doc_state.hpp"

#include "base/deflate.hpp"
#include "base/parallel.hpp"

#include <xxhash.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::pdf::detail {

Deflater::Deflater(Packing packing) : packing_(packing) {}

std::string Deflater::compress(std::string_view data) {
  // Content streams at libdeflate's fastest level: on a typeset book it took a third of the time of
  // zlib's level 4 for streams 5 % larger (its level 4: two thirds of the time, 1 % smaller). Fonts,
  // pictures and profiles at its default level. Large data (a lossless 24-megapixel picture spent
  // most of its export deflating) is deflated in blocks on the helper threads.
  const int level = packing_ == Packing::content ? flate::kPdfContent : flate::kPdfData;
  std::string out;
  if (!flate::zlib_into(out, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), level)) return {};
  return out;
}

DocState::DocState(Settings s) : settings(std::move(s)) {
  put(settings.version == Version::Pdf16 ? "%PDF-1.6\n" : "%PDF-1.7\n");
  // A comment of bytes above 127, so that transfer programs treat the file as binary.
  put("%\xE2\xE3\xCF\xD3");
  offsets.push_back(0);
  catalog = alloc();
  page_tree = alloc();
}

std::uint32_t DocState::alloc() {
  if (ahead) spoiled = true;
  offsets.push_back(0);
  return static_cast<std::uint32_t>(offsets.size() - 1);
}

void DocState::begin_object(std::uint32_t num) {
  out.push_back('\n');
  offsets[num] = out.size();
  char buf[16];
  put(std::string_view(buf, std::to_chars(buf, buf + sizeof buf, num).ptr));
  put(" 0 obj\n");
}

void DocState::write_object(std::uint32_t num, std::string_view body) {
  begin_object(num);
  put(body);
  put("\nendobj");
}

namespace {

// The stream object of `data`, deflated into `packed` (empty: plain).
void put_stream(DocState& doc, std::uint32_t num, std::string_view entries, std::string_view data,
                const std::string& packed) {
  const bool flate = !packed.empty();
  const std::string_view bytes = flate ? std::string_view(packed) : data;
  std::string head = "<<";
  head += entries;
  write_name(head, "Length");
  write_int(head, static_cast<std::int64_t>(bytes.size()));
  if (flate) head += "/Filter/FlateDecode";
  head += ">>\nstream\n";
  doc.begin_object(num);
  doc.put(head);
  doc.put(bytes);
  doc.put("\nendstream\nendobj");
}

}  // namespace

void DocState::write_stream(std::uint32_t num, std::string_view entries, std::string_view data, bool compress,
                            Packing packing) {
  std::string packed;
  if (compress && data.size() >= kPlainBelow) {
    packed = (packing == Packing::content ? content_deflater : deflater).compress(data);
  }
  put_stream(*this, num, entries, data, packed);
}

StreamPacker::~StreamPacker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool StreamPacker::push(std::uint32_t num, std::string& data, bool short_stream) {
  std::unique_lock lock(mutex_);
  // The cores beside those drawing the pages: more deflating threads than that only take turns with
  // the drawing, and where the drawing takes every core (one core; two, with a helper drawing sheets
  // ahead) the caller deflates each stream itself. On two cores a deflating thread beside the two
  // drawing made a 156-page book's export take 1.5 to 2 ms more CPU (of 46) and no less time.
  if (!most_threads_) {
    const std::size_t cores = parallel::usable_cores();
    most_threads_ = std::min(kThreads, cores > drawing_threads_ ? cores - drawing_threads_ : 0);
  }
  // A short stream starts a thread only when there is none: it may well be deflated by the caller.
  if (idle_ == 0 && threads_.size() < *most_threads_ && !(short_stream && !threads_.empty())) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  if (threads_.empty()) return false;
  queue_.push_back(Stream{num, std::move(data), {}, false});
  // Wakes a thread only for a long stream or a batch of short ones, and only when one sleeps.
  const bool wake = idle_ > 0 && (!short_stream || front_ + queue_.size() >= claimed_ + kBatch);
  lock.unlock();
  if (wake) changed_.notify_all();
  return true;
}

void StreamPacker::push_done(std::uint32_t num, std::string data, std::string packed) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(Stream{num, std::move(data), std::move(packed), true});
}

StreamPacker::Stream StreamPacker::pop(Deflater& deflater) {
  std::unique_lock lock(mutex_);
  // No thread has taken the oldest stream (or passed it over as done): it is deflated here, marked
  // taken so that none does.
  if (!queue_.front().done && !failure_ && claimed_ == front_) {
    ++claimed_;
    Stream& front = queue_.front();  // stays in place: only this thread pops
    lock.unlock();
    std::string packed = deflater.compress(front.data);
    lock.lock();
    front.packed = std::move(packed);
    front.done = true;
  }
  changed_.wait(lock, [&] { return queue_.front().done || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  Stream out = std::move(queue_.front());
  queue_.pop_front();
  ++front_;
  claimed_ = std::max(claimed_, front_);  // a stream done already may leave before a thread passed it
  return out;
}

void StreamPacker::run() {
  Deflater deflater(Packing::content);
  for (;;) {
    Stream* stream = nullptr;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      changed_.wait(lock, [&] {
        while (claimed_ < front_ + queue_.size() && queue_[claimed_ - front_].done) ++claimed_;
        return stopping_ || failure_ || claimed_ < front_ + queue_.size();
      });
      --idle_;
      // A packer ended with streams still queued (a document given up) leaves them.
      if (stopping_ || failure_) return;
      stream = &queue_[claimed_ - front_];
      ++claimed_;
    }
    std::string packed;
    std::exception_ptr failed;
    try {
      packed = deflater.compress(stream->data);
    } catch (...) {
      failed = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      if (failed) {
        failure_ = failed;
      } else {
        stream->packed = std::move(packed);
        stream->done = true;
      }
    }
    changed_.notify_all();
    if (failed) return;
  }
}

void DocState::write_page_stream(std::uint32_t num, std::string data) {
  if (!settings.compress || data.size() < kPlainBelow) {
    put_stream(*this, num, "", data, {});
  } else if (!packer.push(num, data, data.size() < kPackHereBelow)) {
    // Queued all the same, so the stream keeps its place among those deflated on the threads.
    std::string packed = content_deflater.compress(data);
    packer.push_done(num, std::move(data), std::move(packed));
  }
  while (packer.queued() > kPagesQueued) {
    const StreamPacker::Stream s = packer.pop(content_deflater);
    put_stream(*this, s.num, "", s.data, s.packed);
  }
}

void DocState::write_pending() {
  while (packer.queued() > 0) {
    const StreamPacker::Stream s = packer.pop(content_deflater);
    put_stream(*this, s.num, "", s.data, s.packed);
  }
}

HashKey hash_key(std::string_view bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  return {h.low64, h.high64, bytes.size()};
}

std::uint32_t DocState::share(std::string_view body) {
  const HashKey key = hash_key(body);
  const SharedObject* found = shared.find(key);
  if (found && std::equal(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(found->at))) {
    return found->num;
  }
  const std::uint32_t num = alloc();
  begin_object(num);
  const std::uint64_t at = out.size();
  put(body);
  put("\nendobj");
  // Two texts of one hash (never seen) keep the first: the later one is written unshared.
  if (!found) shared.insert(key, SharedObject{num, at});
  return num;
}

void DocState::fail(std::string message) {
  if (ahead) spoiled = true;
  if (!error) error = Error{std::move(message)};
}

}  // namespace qv::pdf::detail
