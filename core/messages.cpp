// The message sink: default printing to the standard streams, or a host's routing function.
#include "messages.hpp"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace vornask {
namespace {

// Recursive, so that a sink may itself call routines of the library that print.
std::recursive_mutex& sinkMutex() {
  static std::recursive_mutex m;
  return m;
}

// The capture in force on this thread, if any.
thread_local detail::CapturedMessages* tCapture = nullptr;

MessageSink& customSink() {
  static MessageSink sink;
  return sink;
}

void deliverLines(const MessageSink& sink, MessageLevel level, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Bare line endings (such as the one closing a run of progress lines) carry no message.
    if (!line.empty()) sink(level, std::string(line));
    start = end + 1;
  }
}

}  // namespace

MessageSink setMessageSink(MessageSink sink) {
  std::lock_guard<std::recursive_mutex> lock(sinkMutex());
  return std::exchange(customSink(), std::move(sink));
}

namespace detail {

void emitMessage(MessageLevel level, std::string_view text, Channel channel, bool flush) {
  if (tCapture) {
    tCapture->entries_.push_back({level, std::string(text), channel, flush});
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(sinkMutex());
  const MessageSink& sink = customSink();
  if (sink) {
    deliverLines(sink, level, text);
    return;
  }
  std::ostream& os = channel == Channel::out ? std::cout : std::cerr;
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (flush) os.flush();
}

void CapturedMessages::replay() {
  for (const Entry& e : entries_) emitMessage(e.level, e.text, e.channel, e.flush);
  entries_.clear();
}

CaptureMessages::CaptureMessages(CapturedMessages& into) : previous_(tCapture) { tCapture = &into; }

CaptureMessages::~CaptureMessages() { tCapture = previous_; }

void emitFormatted(MessageLevel level, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(copy);
    emitMessage(level, std::string_view(small, static_cast<std::size_t>(n)), Channel::out, false);
    return;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  emitMessage(level, std::string_view(big.data(), static_cast<std::size_t>(n)), Channel::out, false);
}

}  // namespace detail
}  // namespace vornask
