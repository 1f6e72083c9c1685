// The library's messages, queued by the sink and handed to Python's logging by bound calls.
#include <atomic>
#include <deque>
#include <mutex>

#include "common.hpp"
#include "core/messages.hpp"

namespace vornask::python {

namespace {

// Enough for every line a load or a failing call prints; a flood of progress lines beyond it
// is counted, not kept.
constexpr std::size_t kMaxQueued = 100000;

struct Queue {
  std::mutex mutex;
  std::deque<std::pair<MessageLevel, std::string>> lines;
  std::size_t dropped = 0;
};

Queue& queue() {
  static Queue* q = new Queue;  // never destroyed: the sink may run while the process exits
  return *q;
}

std::atomic<bool> progressWanted{false};
std::atomic<bool> pending{false};
thread_local ErrorCapture* currentCapture = nullptr;

int logLevel(MessageLevel level) {
  switch (level) {
    case MessageLevel::error: return 40;
    case MessageLevel::warning: return 30;
    case MessageLevel::info: return 20;
    case MessageLevel::progress: return 10;
  }
  return 20;
}

py::object logger() { return py::module_::import("logging").attr("getLogger")("vornask"); }

}  // namespace

void installMessageSink() {
  setMessageSink([](MessageLevel level, const std::string& line) {
    if (level == MessageLevel::error && currentCapture) currentCapture->add(line);
    if (level == MessageLevel::progress && !progressWanted.load(std::memory_order_relaxed)) return;
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.lines.size() < kMaxQueued)
      q.lines.emplace_back(level, line);
    else
      ++q.dropped;
    pending.store(true, std::memory_order_release);
  });
  refreshLogLevel();
}

void bindMessages(py::module_& m) {
  // For the tests of the routing: a message emitted as the library emits its own.
  m.def(
      "_emit",
      [](const std::string& level, const std::string& text) {
        const MessageLevel l = level == "error" ? MessageLevel::error
                               : level == "warning" ? MessageLevel::warning
                               : level == "progress" ? MessageLevel::progress
                                                     : MessageLevel::info;
        py::gil_scoped_release release;
        detail::emitMessage(l, text);
      },
      py::arg("level"), py::arg("text"), Quick());
}

void refreshLogLevel() {
  progressWanted.store(logger().attr("isEnabledFor")(10).cast<bool>(), std::memory_order_relaxed);
}

void flushMessages() {
  if (!pending.load(std::memory_order_acquire)) return;
  std::deque<std::pair<MessageLevel, std::string>> lines;
  std::size_t dropped = 0;
  {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    lines.swap(q.lines);
    std::swap(dropped, q.dropped);
    pending.store(false, std::memory_order_relaxed);
  }
  // A flush may run while an exception is being raised: keep it, log, then restore it.
  py::error_scope keep;
  try {
    py::object log = logger().attr("log");
    for (const auto& [level, line] : lines) log(logLevel(level), "%s", line);
    if (dropped) log(10, "%d further messages dropped", dropped);
  } catch (py::error_already_set&) {
    // A failing logging handler must not replace the call's own result.
  }
}

ErrorCapture::ErrorCapture() : outer_(currentCapture) { currentCapture = this; }
ErrorCapture::~ErrorCapture() { currentCapture = outer_; }
void ErrorCapture::add(const std::string& line) {
  if (!line.empty()) last_ = line;
}
std::string ErrorCapture::reason(const std::string& fallback) const { return last_.empty() ? fallback : last_; }

}  // namespace vornask::python
