// The library's message sink: every line the library prints goes through one routable setting.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vornask {

// How important a message is. `error`: an operation failed; `warning`: it went on with a
// substitute or a repair; `info`: what a load or a set-up did; `progress`: per-item progress
// lines of long loops (the model-density rasteriser prints one per atom).
enum class MessageLevel { error, warning, info, progress };

// Receives one line without its line ending (and without a leading carriage return).
using MessageSink = std::function<void(MessageLevel level, const std::string& line)>;

// Routes every message of the library to `sink`, from any thread (calls are serialised, so a
// sink need not be thread-safe itself; it must not throw). An empty sink restores the default, which prints each
// message exactly as the library always has: the same bytes on standard output (standard error
// for the B-spline routines), flushed where they always were. Returns the previous custom sink
// (empty when the default was in use).
MessageSink setMessageSink(MessageSink sink);

// A sink that drops everything, for hosts that want silence.
inline MessageSink silentMessageSink() {
  return [](MessageLevel, const std::string&) {};
}

namespace detail {

enum class Channel { out, err };

// Emits `text` (which carries its own line endings, as printed by default). `flush` flushes the
// stream after writing in the default mode. With a custom sink, the text is split into lines.
void emitMessage(MessageLevel level, std::string_view text, Channel channel = Channel::out,
                 bool flush = true);

// Collects one message with stream formatting (the same formatting std::cout would apply) and
// emits it when it goes out of scope:  detail::Message(MessageLevel::info) << "x = " << x << '\n';
class Message {
 public:
  explicit Message(MessageLevel level, Channel channel = Channel::out, bool flush = true)
      : level_(level), channel_(channel), flush_(flush) {}
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message() { emitMessage(level_, text_.str(), channel_, flush_); }
  template <class T>
  Message& operator<<(const T& value) {
    text_ << value;
    return *this;
  }
  std::ostream& stream() { return text_; }

 private:
  MessageLevel level_;
  Channel channel_;
  bool flush_;
  std::ostringstream text_;
};

// Messages held back instead of emitted, to be emitted later in the order they came: work done on
// another thread (reading one of many files) keeps its messages in the order of the work, not of
// the threads.
class CapturedMessages {
 public:
  // Emits the held messages in order (as they would have been emitted) and forgets them.
  void replay();
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }

 private:
  friend void emitMessage(MessageLevel, std::string_view, Channel, bool);
  struct Entry {
    MessageLevel level;
    std::string text;
    Channel channel;
    bool flush;
  };
  std::vector<Entry> entries_;
};

// While it lives, every message emitted on the thread that made it goes to `into` instead.
class CaptureMessages {
 public:
  explicit CaptureMessages(CapturedMessages& into);
  ~CaptureMessages();
  CaptureMessages(const CaptureMessages&) = delete;
  CaptureMessages& operator=(const CaptureMessages&) = delete;

 private:
  CapturedMessages* previous_;
};

// printf-style formatting into a message (for the routines whose messages are printf-formatted).
void emitFormatted(MessageLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace detail
}  // namespace vornask
