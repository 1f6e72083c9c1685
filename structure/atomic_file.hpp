// Output files that replace their target only once the new contents are written whole.
#pragma once

#include <cstddef>
#include <string>

namespace vornask {
namespace detail {

// Writes go to a temporary file in the target's directory, which commit() renames over the
// target once every write and the close have succeeded. When anything fails, or commit() is
// never reached, the temporary file is removed and the target is left as it was.
//
// A replaced file keeps its permission bits (and its owner and group where the process may set
// them); a new file gets the bits a plain create gives (0666 less the umask). A symbolic link is
// followed: the file it names is replaced, the link stays. Other names of a hard-linked file keep
// the old contents. A target that exists but is not a regular file (a device such as /dev/null,
// a pipe) is written in place, since there is no file contents to keep. The target's folder must
// be writable, as the temporary file is made there; a process killed while writing leaves it
// behind under a hidden name (".NAME.tmpPID.N").
//
// Not for sharing between threads; separate objects may be used from separate threads, also for
// files in one directory.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // True while the output is open and no write has failed.
  bool ok() const { return fd_ >= 0 && error_ == 0; }
  // True when the output could be opened (a later write may still fail).
  bool opened() const { return opened_; }
  // Writes all of `data`; false (and nothing more is written) once a write has failed.
  bool write(const void* data, std::size_t size);
  // Closes the output and puts it in place of the target; false when that or any earlier step
  // failed. Later calls return the first result.
  bool commit();
  // Drops what was written: the target stays as it was.
  void discard();

  const std::string& target() const { return target_; }
  // "cannot write TARGET: REASON" for the first failure (empty when there was none).
  std::string failure() const;
  // errno of the first failure (0 when there was none).
  int error() const { return error_; }

 private:
  void fail(int err);

  std::string target_;  // as the caller named it, for messages
  std::string final_;   // the file to be replaced (symbolic links followed)
  std::string temp_;    // empty when writing in place
  int fd_ = -1;
  int error_ = 0;
  bool opened_ = false;
  bool done_ = false;
  bool committed_ = false;
};

// The system's text for an error number, as strerror gives it (safe from any thread).
std::string errorText(int err);

}  // namespace detail
}  // namespace vornask
