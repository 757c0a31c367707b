#include "core/commands/save_download.h"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "core/commands/avatars/image_payload.h"
#include "core/shell/task_runner.h"

namespace pimblet::commands {

namespace fs = std::filesystem;

namespace {

std::string reason(int error) { return std::strerror(error); }

// Closes a descriptor when the scope ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::fail(reason(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

// Gives the finished temporary file its name unless that name is taken. Without
// RENAME_NOREPLACE support (some file systems) a hard link does the same.
int place_without_replacing(int dir, const std::string& from, const std::string& to) {
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  unlinkat(dir, from.c_str(), 0);
  return 0;
}

}  // namespace

fs::path downloads_folder() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      dir != nullptr && *dir != '\0') {
    return dir;
  }
  return fs::path(g_get_home_dir()) / "Downloads";
}

std::optional<std::string> check_download_name(std::string_view name) {
  if (name.empty()) return "A download needs a file name.";
  if (name.front() == '.') return "A download's file name may not start with a dot.";
  if (name.size() > NAME_MAX) return "That file name is too long.";
  for (char c : name) {
    if (c == '/' || c == '\\') return "A download's file name may not contain a path.";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return "A download's file name may not contain control characters.";
  }
  return std::nullopt;
}

namespace {

// `text` cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string_view cut_to(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

std::string numbered_name(std::string_view name, int copy) {
  std::string suffix = " (" + std::to_string(copy) + ")";
  auto dot = name.rfind('.');
  std::string_view stem = name, extension;
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot + suffix.size() < NAME_MAX) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  // A name near the limit gives up the end of its stem so that the number still fits.
  stem = cut_to(stem, NAME_MAX - suffix.size() - extension.size());
  return std::string(stem) + suffix + std::string(extension);
}

Result<fs::path> save_download(const fs::path& folder, std::string_view name,
                               std::string_view bytes) {
  using R = Result<fs::path>;
  if (auto problem = check_download_name(name)) return R::fail(*problem);
  if (bytes.size() > kMaxDownloadBytes) {
    return R::fail("A download may be at most " + std::to_string(kMaxDownloadBytes / 1024 / 1024) +
                   " MB.");
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return R::fail("Could not make the folder " + folder.string() + ": " + ec.message());
  Fd dir{open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC)};
  if (dir.fd < 0) return R::fail("Could not open " + folder.string() + ": " + reason(errno));

  // Written under a hidden temporary name first, so no half-written file ever shows.
  std::random_device random;
  std::string temp = ".pimblet-download-" + std::to_string(random());
  {
    Fd file{
        openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (file.fd < 0) return R::fail("Could not save the download: " + reason(errno));
    auto written = write_all(file.fd, bytes);
    if (written && fsync(file.fd) != 0) written = Status::fail(reason(errno));
    if (!written) {
      unlinkat(dir.fd, temp.c_str(), 0);
      return R::fail("Could not save the download: " + written.error());
    }
  }
  for (int copy = 1; copy <= kMaxDownloadCopies; ++copy) {
    std::string candidate = copy == 1 ? std::string(name) : numbered_name(name, copy);
    int error = place_without_replacing(dir.fd, temp, candidate);
    if (error == 0) return R::ok(folder / candidate);
    if (error != EEXIST) {
      unlinkat(dir.fd, temp.c_str(), 0);
      return R::fail("Could not save the download: " + reason(error));
    }
  }
  unlinkat(dir.fd, temp.c_str(), 0);
  return R::fail("Could not save the download: every name like " + std::string(name) +
                 " is taken.");
}

void register_download_command(shell::CommandTable& table, std::function<fs::path()> folder) {
  using shell::ArgType;
  table.add_async("save_download", {{"fileName", ArgType::String}, {"dataBase64", ArgType::String}},
                  [folder = std::move(folder)](const shell::CallContext&, const shell::Json& args,
                                               shell::ReplyPtr reply) {
                    const auto& data = args["dataBase64"].get_ref<const std::string&>();
                    // A rough bound before anything is copied or decoded: base64 is four characters
                    // per three bytes. Decoding and writing happen off the main loop.
                    if (data.size() / 4 * 3 > kMaxDownloadBytes + 3) {
                      return reply->reject("A download may be at most " +
                                           std::to_string(kMaxDownloadBytes / 1024 / 1024) +
                                           " MB.");
                    }
                    shell::run_in_background(
                        [target = folder(), name = args["fileName"].get<std::string>(),
                         data]() -> Result<shell::Json> {
                          auto bytes = avatars::decode_base64_payload(data);
                          if (!bytes) {
                            return Result<shell::Json>::fail("The download is not valid base64: " +
                                                             bytes.error());
                          }
                          auto saved = save_download(target, name, bytes.value());
                          if (!saved) return Result<shell::Json>::fail(saved.error());
                          return Result<shell::Json>::ok(saved.value().string());
                        },
                        std::move(reply));
                  });
}

}  // namespace pimblet::commands
