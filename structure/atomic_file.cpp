// Output files written beside their target and renamed over it after a successful close.
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vornask {
namespace detail {

namespace {

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills the buffer).
[[maybe_unused]] const char* textOf(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] const char* textOf(const char* text, const char*) { return text; }

// Follows symbolic links (a bounded number, as the system does) to the file a write would reach.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), &link[0], link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    if (link[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = link;
  }
  return path;
}

std::atomic<unsigned long> tempCounter{0};

}  // namespace

std::string errorText(int err) {
  char buf[256] = {};
  return textOf(strerror_r(err, buf, sizeof buf), buf);
}

AtomicFile::AtomicFile(const std::string& target) : target_(target) {
  if (target.empty()) {
    fail(ENOENT);
    return;
  }
  if (target.back() == '/') {
    fail(EISDIR);
    return;
  }
  final_ = followLinks(target);
  struct stat st;
  const bool exists = stat(final_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
      fail(errno);
      return;
    }
    opened_ = true;
    return;
  }
  const std::size_t slash = final_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
  // A hidden name that stays within the usual 255-byte limit of a file name.
  const std::string base = final_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
  const std::string stem = dir + "." + base + ".tmp" + std::to_string(static_cast<long>(getpid())) + ".";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = stem + std::to_string(tempCounter.fetch_add(1));
    fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temp_ = std::move(name);
      break;
    }
    if (errno != EEXIST) break;
  }
  if (fd_ < 0) {
    fail(errno);
    return;
  }
  opened_ = true;
  if (exists) {
    // Owner first, as changing it may clear set-id bits that fchmod then restores. Both are
    // kept where the process and the file system allow it; neither is a reason to fail.
    const int ownerSet = fchown(fd_, st.st_uid, st.st_gid);
    const int modeSet = fchmod(fd_, st.st_mode & 07777);
    (void)ownerSet;
    (void)modeSet;
  }
}

AtomicFile::~AtomicFile() {
  if (!done_) discard();
}

void AtomicFile::fail(int err) {
  if (error_ == 0) error_ = err != 0 ? err : EIO;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (!ok()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      return false;
    }
    if (n == 0) {
      fail(EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::commit() {
  if (done_) return committed_;
  done_ = true;
  if (fd_ >= 0) {
    // A failed close may mean data never reached the file; the descriptor is released anyway.
    if (close(fd_) != 0) fail(errno);
    fd_ = -1;
  }
  if (error_ == 0 && !temp_.empty() && rename(temp_.c_str(), final_.c_str()) != 0) fail(errno);
  if (error_ != 0) {
    if (!temp_.empty()) unlink(temp_.c_str());
    return false;
  }
  committed_ = true;
  return true;
}

void AtomicFile::discard() {
  done_ = true;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

std::string AtomicFile::failure() const {
  if (error_ == 0) return std::string();
  return "cannot write " + target_ + ": " + errorText(error_);
}

}  // namespace detail
}  // namespace vornask
