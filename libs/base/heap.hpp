#pragma once
// How the process's heap takes memory from the kernel.
#include <cstddef>
#include <memory>

namespace qv::heap {

// Grows the main heap by `reserve` bytes at once and marks the whole 2 MB pages of what it grew for
// transparent huge pages, so that the first touch of fresh memory costs one fault per 2 MB rather
// than one per 4 KB page. A composed book holds close to a hundred megabytes of placed glyphs, and on
// virtual machines a page fault costs tens of microseconds: there the faults alone took longer than
// composing. To keep the range, and the large buffers in it, malloc's limits change for the whole
// process, every thread's arena included: the free memory at a heap's top goes back to the kernel
// only past 2 GB, and only requests of 32 MB and more are mapped on their own (the threshold no longer
// moves with the program's frees). Call once, early in main, before other threads start; later calls do
// nothing and give false. Gives whether the range was marked: false when `reserve` is under 4 MB or
// over INT_MAX bytes, when malloc refuses the limits, when the heap could not be grown or when the
// kernel refuses the hint (huge pages off), the limits staying changed in the last two cases; always
// false, changing nothing, in builds with a sanitizer's allocator.
bool prefer_huge_pages(std::size_t reserve = std::size_t{512} << 20);

// Keeps the memory of the range prefer_huge_pages marked resident up to `bytes` past the main heap's
// used top, by a thread of its own ("heap-ahead", at its starter's priority) that populates the 2 MB
// pages ahead of the top as it grows, so that the thread that allocates does not fault them in itself: on
// virtual machines whose host takes free memory back, the first touch of a huge page costs the
// thread that makes it about 5 ms, a third of a frame, each time the heap's top crosses into a new
// one. The thread looks at the top every 20 ms while it grows and less often while it does not; it
// takes no lock of malloc's in the common case, and never touches memory past the marked range nor
// past the heap's end. The process's memory grows by at most `bytes` beyond what the heap has used.
// Call once, after prefer_huge_pages and before the calling thread asks for short turns (the thread
// inherits its turns); later calls do nothing. Gives whether the thread was started: false under a
// sanitizer's allocator, when nothing was marked, and when the kernel cannot populate memory ahead
// (before Linux 5.14), where the thread ends quietly on its first try. The thread is stopped and
// joined at exit, or earlier by stop_keeping_ahead.
bool keep_ahead(std::size_t bytes = std::size_t{16} << 20);
// Tells the thread keep_ahead started that the main heap's top is about to grow by some `bytes` at
// once (a font atlas's texture and tables, made on the interface thread a few frames later): it wakes
// and makes up to `bytes` past the top as it stands then resident, beyond what it keeps ahead, so that
// the allocations do not fault those pages in themselves. Once for each call; the memory is what the
// burst will use, and stays resident if it does not come. Nothing when no thread runs.
void expect_burst(std::size_t bytes);
// Stops the thread keep_ahead started and waits for it to end; nothing when none runs. Memory it has
// made resident stays so.
void stop_keeping_ahead() noexcept;

// Marks the whole 2 MB pages inside [data, data + bytes) for transparent huge pages: for one large
// buffer about to be filled once (an archive being written), which malloc maps on its own, outside
// the range above. A hint only; nothing happens where huge pages are off.
void prefer_huge_pages_in(void* data, std::size_t bytes);

// Grows the calling thread's own malloc arena by `bytes` at once, without touching the memory, and
// marks the range's whole 2 MB pages for transparent huge pages. A thread other than the first gets
// an arena of its own, which malloc widens a few pages at a time as the thread asks for more, one
// mprotect call (taking the address space's lock) each, and whose memory is first touched 4 KB at a
// time: a helper thread that builds a few megabytes of results made a thousand such calls and
// several times as many page faults. For threads that live long and allocate much; the range stays
// the arena's, ready for the thread's own allocations, and a page of it counts as memory only once
// touched. The rest of the 2 MB page the range starts in (the arena's header lies there, touched
// already, so it is never a huge page) is held by a block never freed nor touched, so that the
// thread's allocations start on the first marked page: up to 2 MB more address space per call, no
// memory. Does nothing unless prefer_huge_pages set the heap's limits (so that the block comes from
// the arena and stays there), and nothing under a sanitizer's allocator.
void reserve_thread_heap(std::size_t bytes);

// A zeroed block of at least `bytes` bytes, 64-byte aligned, held for as long as any copy of the
// pointer lives, for tables built once and then only read (the hyphenator's word list and pattern
// machines). From 2 MB up it is made of whole 2 MB pages asked of the kernel directly and marked for
// transparent huge pages, so it gets them whichever thread builds it and whatever allocator the build
// uses (the marking above covers only the main thread's heap and the reserved arenas, and none under a
// sanitizer): the hundreds of faults of tables written once cost more than building them. A smaller
// block comes from the heap, where it shares its pages: rounded up to a 2 MB page of its own, it made
// the rest of that page fresh memory too. Where huge pages are off the hint is ignored and the block
// is an ordinary mapping; where the mapping fails it is ordinary heap memory.
std::shared_ptr<std::byte> zeroed_block(std::size_t bytes);

// `bytes` zeroed bytes for a buffer that outside data fills (a decoded picture, a decoder's samples),
// or null when the memory cannot be had; free it with free_zeroed and the same size. Pages that are
// never written are never touched, so a small file that claims a huge picture and fails early costs
// address space, not memory: from 1 MiB up the block is a mapping of its own, below that it comes
// from calloc. Whole 2 MB ranges inside a mapping are marked for huge pages: a picture that does
// decode is written once from start to end, and taken 4 KB page by page its first touch dominates
// decoding on virtual machines whose page faults are slow (about 10 ms per MB, against 0.3 ms). Under a sanitizer every size comes from calloc: its allocator hands out
// large blocks zeroed without touching them too, and keeps checking every access.
std::byte* alloc_zeroed(std::size_t bytes);
void free_zeroed(std::byte* block, std::size_t bytes) noexcept;
// Gives the memory of the whole pages inside [offset, offset + length) of a block from alloc_zeroed
// of `bytes` back to the system while the block lives on: those pages read as zero afterwards. A copy
// made piece by piece can so release what it has copied, and never hold the whole picture twice. Does
// nothing for blocks that are not a mapping of their own (small ones, or any under a sanitizer).
void discard_zeroed(std::byte* block, std::size_t bytes, std::size_t offset, std::size_t length) noexcept;

// Lets go of the pages of the program's own read-only data inside [data, data + bytes) that the
// process has read: they leave its resident memory and are read again from the program file (or
// the kernel's cache of it) when next touched, unchanged. For data compiled into the program that is
// read once in full and seldom again: cataloguing the compiled-in fonts reads the tables of every
// file, and with the kernel's read-around most of the smaller files, while a document uses a few
// faces. Only the whole pages of the range that lie in a read-only segment of the program itself are
// let go; anything else (written, anonymous or library memory, whose contents would be lost or which
// is not ours to drop) is left as it is.
void release_read_only(const void* data, std::size_t bytes) noexcept;

}  // namespace qv::heap
