// Large text inputs parsed on the library's threads: blocks of whole lines read in order, parsed
// in parallel, and handed to one in-order pass.
#pragma once

#include <cstddef>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "input_file.hpp"
#include "../core/threads.hpp"

namespace vornask {
namespace detail {

// Size (of the decompressed text) from which the readers parse a file on several threads when
// threads() > 1; smaller files stay on the calling thread. For compressed files the size on disk
// times four is taken as the estimate. 0 sends every file down the threaded path (tests do so).
std::size_t parallelReadMinBytes();
void setParallelReadMinBytes(std::size_t bytes);
// True when `path` may be worth parsing on threads, by its size on disk alone (no file is opened):
// threads() > 1 and a regular file of at least a quarter of parallelReadMinBytes().
bool parallelReadCandidate(const char* path);
// True when `in` (opened on a candidate `path`) is worth parsing on threads: the input is at least
// parallelReadMinBytes() long.
bool parallelReadWorth(const InputFile& in, const char* path);
// Text per block of the threaded readers (default 256 KiB); tests make it small to put block
// boundaries everywhere in a small file.
std::size_t parallelReadBlockBytes();
void setParallelReadBlockBytes(std::size_t bytes);

// Text of one block: whole lines, each ended by '\n' except possibly the last line of the file.
struct TextBlock {
  std::unique_ptr<char[]> data;  // left uninitialised: only `size` bytes are filled
  std::size_t size = 0, capacity = 0;
  void reserve(std::size_t n);
  std::string_view text() const { return std::string_view(data.get(), size); }
};

// Cuts an input into blocks of about `blockBytes` of whole lines. A line longer than `maxLine` is
// cut to its first `maxLine` characters (the rest up to its newline is dropped), as LineReader
// returns it; parsers that use a line's full length only to compare it with less than `maxLine`
// see no difference. Memory: one block plus one line.
class LineBlockReader {
 public:
  LineBlockReader(InputFile& in, std::size_t blockBytes, std::size_t maxLine);
  // The next block; false at the end of the input and on a read failure (in.failed()); the lines
  // of a block in which the input failed are not given, as LineReader gives none after a failure.
  bool next(TextBlock& out);
  bool atEnd() const { return done_; }

 private:
  InputFile& in_;
  std::size_t block_, maxLine_;
  std::unique_ptr<char[]> carry_;  // the unfinished last line of the block before
  std::size_t carryLen_ = 0;
  bool skipping_ = false;  // dropping the rest of a line cut at maxLine
  bool done_ = false;
};

// Calls f(line) for every line of a block (without its '\n').
template <class F>
void forEachLine(std::string_view text, F&& f) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* stop = nl ? static_cast<const char*>(nl) : end;
    f(std::string_view(p, static_cast<std::size_t>(stop - p)));
    p = stop + 1;
  }
}

// Reads `reader` to its end (or until `consume` returns false) on threads() threads, the calling
// thread among them, with `parse(const TextBlock&, Parsed&)` run on several blocks at once and
// `consume(Parsed&)` called on each parsed block in input order, one call at a time. Each thread
// takes the next block from the reader (one thread at a time reads or decompresses, while the
// others parse), parses it, and then consumes every block that is next in order and parsed, so
// that no step waits for another thread to be woken. At most `threads() + 2` blocks are in
// flight, so memory stays at a few blocks whatever the file's size. A Parsed may refer to its
// block's text: a block is reused only after its Parsed is consumed. An exception thrown by a
// step stops the others and is rethrown here after every thread has finished.
template <class Parsed, class Parse, class Consume>
void parseBlocksInParallel(LineBlockReader& reader, Parse&& parse, Consume&& consume) {
  const std::size_t workers = static_cast<std::size_t>(std::max(threads(), 1));
  const std::size_t ring = workers + 2;
  struct Entry {
    TextBlock text;
    Parsed parsed;
    std::atomic<bool> ready{false};  // parsed, not yet consumed
  };
  std::vector<Entry> slots(ring);
  std::mutex readMutex, consumeMutex;
  std::condition_variable consumed;  // a slot came free (waited on under readMutex)
  std::size_t nextRead = 0;                  // under readMutex
  std::atomic<std::size_t> nextConsume{0};  // changed under consumeMutex
  std::atomic<bool> stop{false};
  bool readDone = false;  // under readMutex
  std::exception_ptr error;
  std::mutex errorMutex;

  // Consumes the blocks that are next in order and parsed, unless another thread does so.
  auto drain = [&] {
    for (;;) {
      std::unique_lock<std::mutex> hold(consumeMutex, std::try_to_lock);  // released on unwinding too
      if (!hold.owns_lock()) return;
      for (;;) {
        const std::size_t seq = nextConsume.load();
        Entry& e = slots[seq % ring];
        if (stop.load() || !e.ready.load()) break;
        checkCancelled();  // the thread that consumes may be the caller for many blocks in a row
        const bool more = consume(e.parsed);
        e.ready.store(false);
        {
          std::lock_guard<std::mutex> lock(readMutex);
          nextConsume.store(seq + 1);
        }
        consumed.notify_all();
        if (!more) stop.store(true);
      }
      hold.unlock();
      // A block made ready while this thread held the lock is consumed on the next pass.
      const std::size_t seq = nextConsume.load();
      if (stop.load() || !slots[seq % ring].ready.load()) return;
    }
  };
  auto work = [&] {
    try {
      for (;;) {
        std::size_t seq;
        {
          std::unique_lock<std::mutex> lock(readMutex);
          consumed.wait(lock, [&] { return stop.load() || readDone || nextRead < nextConsume.load() + ring; });
          if (stop.load() || readDone) break;
          seq = nextRead;
          if (!reader.next(slots[seq % ring].text)) {
            readDone = true;
            consumed.notify_all();
            break;
          }
          ++nextRead;
        }
        Entry& e = slots[seq % ring];
        parse(e.text, e.parsed);
        e.ready.store(true);
        drain();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(errorMutex);
      keepFirstError(error, std::current_exception());
      stop.store(true);
    }
    {
      std::lock_guard<std::mutex> lock(readMutex);
      consumed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  CancelState* const cancel = cancellationInForce();
  for (std::size_t w = 1; w < workers; ++w)
    pool.emplace_back([&work, cancel] {
      WorkerCancellation inherit(cancel);
      work();
    });
  work();
  for (auto& t : pool) t.join();
  // Blocks parsed after the last drain of a thread that has finished (any thread's final drain
  // may have found the lock taken): consumed here, in order.
  drain();
  if (error) std::rethrow_exception(error);
}

}  // namespace detail
}  // namespace vornask
