#pragma once
// An open folder and the file operations the avatar store needs, all relative to it
// and one name at a time. Names are single path components and symlinks are never
// followed, so nothing done through a Folder can reach outside the tree it was opened on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/result.h"

namespace pimblet::avatars {

class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder at an absolute path, created with its parents when missing. The path
  // itself may pass through symlinks (it is the user's data folder); what lies beneath
  // is reached only through the calls below.
  static Result<Folder> open_path(const std::string& path, bool create);

  int fd() const { return fd_; }

  // A sub-folder; fails on a symlink or a file of that name.
  Result<Folder> open(std::string_view name) const;
  // Creates the sub-folder when missing, then opens it.
  Result<Folder> create(std::string_view name) const;

  // Whether `name` is a real folder here (a symlink to one is not).
  bool has_folder(std::string_view name) const;
  // Whether anything, even a dangling symlink, exists under `name`.
  bool exists(std::string_view name) const;

  Status write_file(std::string_view name, std::string_view bytes) const;
  // A regular file's contents; a symlink is refused.
  Result<std::string> read_file(std::string_view name) const;
  // Modification time in milliseconds since the epoch, 0 when it cannot be read.
  std::int64_t modified_ms(std::string_view name) const;

  // Removes a file, a symlink (not what it points to) or a folder with everything in it.
  // Missing is success.
  Status remove(std::string_view name) const;
  Status rename(std::string_view from, std::string_view to) const;
  // Puts `from` in place of `to` in one step, replacing what `to` held; the replaced
  // entry is removed afterwards. Without `to` it is a plain rename.
  Status replace(std::string_view from, std::string_view to) const;

  // The names of the real sub-folders, in no particular order.
  Result<std::vector<std::string>> folders() const;

 private:
  int fd_ = -1;
};

// strerror-style text for errno.
std::string errno_text(int error);

}  // namespace pimblet::avatars
