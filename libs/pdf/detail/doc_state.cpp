// The one file of the writer that sees zlib and libdeflate.
#include "pdf/detail/doc_state.hpp"

#include "base/parallel.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::pdf::detail {

namespace {
// Streams are deflated whole by libdeflate. Content streams at its fastest level: on a typeset book
// it took a third of the time of zlib's level 4 for streams 5 % larger (its level 4: two thirds of
// the time, 1 % smaller). Fonts, pictures and profiles at its default level.
constexpr int kContentLevel = 1;
constexpr int kDataLevel = 6;
// Large data is deflated by zlib in blocks (below): libdeflate cannot prime a block with the bytes
// before it, which keeps the blocks as small as one stream. zlib's levels for it: the fastest that
// looks for a longer match before taking one for content, the default for the rest.
constexpr int kZlibContentLevel = 4;
constexpr int kZlibDataLevel = 6;

// Data larger than kParallelAbove is deflated in blocks of kBlock bytes on several threads, as the
// archive writer deflates large members (a lossless 24-megapixel picture spent most of its export in
// deflate): each block a raw stream primed with the kWindow bytes before it and ended with a sync
// flush, the last one finished, joined into one zlib stream whose checksum is combined from the
// blocks'. The bytes depend on the block size only, never on the number of threads.
constexpr std::size_t kBlock = std::size_t{512} << 10;
constexpr std::size_t kParallelAbove = 2 * kBlock;
constexpr std::size_t kWindow = std::size_t{32} << 10;

// A raw deflate block of `block` after `dictionary`, as described above; empty when zlib fails.
std::string deflate_block(std::string_view block, std::string_view dictionary, int level, bool last) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  if (!dictionary.empty() && deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                  static_cast<uInt>(dictionary.size())) != Z_OK) {
    deflateEnd(&z);
    return {};
  }
  // The bound of a whole stream, and room for the empty stored block a sync flush ends with.
  const std::size_t bound = deflateBound(&z, static_cast<uLong>(block.size())) + 16;
  std::string out;
  int rc = Z_STREAM_ERROR;
  out.resize_and_overwrite(bound, [&](char* buffer, std::size_t size) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(block.size());
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(size);
    rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    return static_cast<std::size_t>(z.total_out);
  });
  const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  deflateEnd(&z);
  if (!done) return {};
  return out;
}

// `data` (more than kParallelAbove bytes) as a zlib stream deflated in blocks; empty when zlib fails.
std::string deflate_in_blocks(std::string_view data, int level) {
  const std::size_t count = (data.size() + kBlock - 1) / kBlock;
  struct Block {
    std::string deflated;
    uLong adler = 0;
  };
  std::vector<Block> blocks(count);
  parallel::for_each_index(count, 7, [&](std::size_t i) {
    const std::size_t at = i * kBlock;
    const std::string_view block = data.substr(at, kBlock);
    const std::string_view dictionary = data.substr(at - std::min(at, kWindow), std::min(at, kWindow));
    blocks[i].deflated = deflate_block(block, dictionary, level, i + 1 == count);
    blocks[i].adler = adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(block.data()),
                              static_cast<uInt>(block.size()));
  });

  std::size_t total = 2 + 4;
  for (const Block& b : blocks) {
    if (b.deflated.empty()) return {};
    total += b.deflated.size();
  }
  // The header zlib writes at this level (no dictionary), and the Adler-32 of the whole data after
  // the blocks, most significant byte first.
  const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | level_flags << 6;
  header += 31 - header % 31;
  std::string out;
  out.reserve(total);
  out.push_back(static_cast<char>(header >> 8));
  out.push_back(static_cast<char>(header & 0xff));
  uLong adler = adler32(0, Z_NULL, 0);
  for (std::size_t i = 0; i < count; ++i) {
    out += blocks[i].deflated;
    const std::size_t size = std::min(kBlock, data.size() - i * kBlock);
    adler = adler32_combine(adler, blocks[i].adler, static_cast<z_off_t>(size));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xff));
  return out;
}

}  // namespace

Deflater::Deflater(Packing packing) : packing_(packing) {}

Deflater::~Deflater() { libdeflate_free_compressor(static_cast<libdeflate_compressor*>(compressor_)); }

std::string Deflater::compress(std::string_view data) {
  const bool content = packing_ == Packing::content;
  if (data.size() > kParallelAbove) return deflate_in_blocks(data, content ? kZlibContentLevel : kZlibDataLevel);
  if (compressor_ == nullptr && !broken_) {
    compressor_ = libdeflate_alloc_compressor(content ? kContentLevel : kDataLevel);
    broken_ = compressor_ == nullptr;
  }
  auto* c = static_cast<libdeflate_compressor*>(compressor_);
  if (c == nullptr) return {};
  // The output goes straight into the string's memory, which is never zero-filled first (clearing
  // and faulting in memory of which a fraction is written cost more than deflating small streams).
  std::string out;
  out.resize_and_overwrite(libdeflate_zlib_compress_bound(c, data.size()), [&](char* buffer, std::size_t size) {
    return libdeflate_zlib_compress(c, data.data(), data.size(), buffer, size);
  });
  return out;  // empty only if the bound did not hold, which libdeflate promises it does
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

bool StreamPacker::push(std::uint32_t num, std::string& data) {
  std::unique_lock lock(mutex_);
  // The cores beside the one drawing the pages: more deflating threads than that only take turns
  // with the drawing, and on one core the caller deflates each stream itself.
  if (!most_threads_) most_threads_ = std::min(kThreads, parallel::usable_cores() - 1);
  if (idle_ == 0 && threads_.size() < *most_threads_) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  if (threads_.empty()) return false;
  queue_.push_back(Stream{num, std::move(data), {}, false});
  lock.unlock();
  changed_.notify_all();
  return true;
}

void StreamPacker::push_done(std::uint32_t num, std::string data, std::string packed) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(Stream{num, std::move(data), std::move(packed), true});
}

StreamPacker::Stream StreamPacker::pop() {
  std::unique_lock lock(mutex_);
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
  } else if (data.size() < kPackHereBelow || !packer.push(num, data)) {
    // Queued all the same, so the stream keeps its place among those deflated on the threads.
    std::string packed = content_deflater.compress(data);
    packer.push_done(num, std::move(data), std::move(packed));
  }
  while (packer.queued() > kPagesQueued) {
    const StreamPacker::Stream s = packer.pop();
    put_stream(*this, s.num, "", s.data, s.packed);
  }
}

void DocState::write_pending() {
  while (packer.queued() > 0) {
    const StreamPacker::Stream s = packer.pop();
    put_stream(*this, s.num, "", s.data, s.packed);
  }
}

std::uint32_t DocState::share(std::string body) {
  auto it = shared.find(body);
  if (it != shared.end()) return it->second;
  const std::uint32_t num = alloc();
  write_object(num, body);
  shared.emplace(std::move(body), num);
  return num;
}

void DocState::fail(std::string message) {
  if (ahead) spoiled = true;
  if (!error) error = Error{std::move(message)};
}

}  // namespace qv::pdf::detail
