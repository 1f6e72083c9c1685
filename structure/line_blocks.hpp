// Large text inputs parsed on the library's threads: blocks of whole lines read in order, parsed
// in parallel, and handed to one in-order pass.
#pragma once

#include <cstddef>
#include <cstring>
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
// True when `in` (opened on `path`) is worth parsing on threads: threads() > 1 and the input is
// at least parallelReadMinBytes() long.
bool parallelReadWorth(const InputFile& in, const char* path);
// Text per block of the threaded readers (default 1 MiB); tests make it small to put block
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

// Reads `reader` to its end (or until `consume` returns false), with `parse(const TextBlock&,
// Parsed&)` run on threads() worker threads and `consume(Parsed&)` called on the calling thread
// for each parsed block in input order. One further thread reads (decompresses) ahead, at most
// `kRing` blocks in flight, so memory stays at a few blocks whatever the file's size. A Parsed may
// refer to its block's text: a block is reused only after its Parsed is consumed. An exception
// thrown by a step stops the others and is rethrown here after every thread has finished.
template <class Parsed, class Parse, class Consume>
void parseBlocksInParallel(LineBlockReader& reader, Parse&& parse, Consume&& consume) {
  const std::size_t workers = static_cast<std::size_t>(std::max(threads(), 1));
  const std::size_t ring = 2 * workers + 2;
  enum class Slot { free, read, parsing, parsed };
  struct Entry {
    TextBlock text;
    Parsed parsed;
    Slot state = Slot::free;
  };
  std::vector<Entry> slots(ring);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t readCount = 0;     // blocks read so far
  std::size_t parseNext = 0;     // next block for a worker
  bool readDone = false, stop = false;
  std::exception_ptr error;
  auto fail = [&](std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!error) error = e;
    stop = true;
    changed.notify_all();
  };
  std::thread readerThread([&] {
    try {
      for (std::size_t seq = 0;; ++seq) {
        Entry& e = slots[seq % ring];
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return stop || e.state == Slot::free; });
          if (stop) break;
        }
        const bool got = reader.next(e.text);  // the slot is this thread's until marked read
        std::lock_guard<std::mutex> lock(mutex);
        if (!got) {
          readDone = true;
          changed.notify_all();
          break;
        }
        e.state = Slot::read;
        ++readCount;
        changed.notify_all();
      }
    } catch (...) {
      fail(std::current_exception());
    }
  });
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      try {
        for (;;) {
          std::size_t seq;
          {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || parseNext < readCount || readDone; });
            if (stop || parseNext >= readCount) break;
            seq = parseNext++;
            slots[seq % ring].state = Slot::parsing;
          }
          Entry& e = slots[seq % ring];
          parse(e.text, e.parsed);
          std::lock_guard<std::mutex> lock(mutex);
          e.state = Slot::parsed;
          changed.notify_all();
        }
      } catch (...) {
        fail(std::current_exception());
      }
    });
  try {
    for (std::size_t seq = 0;; ++seq) {
      Entry& e = slots[seq % ring];
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || e.state == Slot::parsed || (readDone && seq >= readCount); });
        if (stop || e.state != Slot::parsed) break;
      }
      const bool more = consume(e.parsed);
      std::lock_guard<std::mutex> lock(mutex);
      e.state = Slot::free;
      if (!more) stop = true;
      changed.notify_all();
      if (!more) break;
    }
  } catch (...) {
    fail(std::current_exception());
  }
  {
    // Whatever ended the loop, the other threads stop at their next step.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    changed.notify_all();
  }
  readerThread.join();
  for (auto& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace detail
}  // namespace vornask
