#include "core/ai/file_replace.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pimblet::ai {

namespace {

Status fail_errno(int error) { return Status::fail(std::strerror(error)); }

}  // namespace

Status replace_file(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  // O_CREAT | O_EXCL with `mode`: the file is born with its final permissions.
  int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, static_cast<int>(mode));
  if (fd < 0) return fail_errno(errno);
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail_errno(error);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return fail_errno(error);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail_errno(error);
  }
  return ok_status();
}

}  // namespace pimblet::ai
