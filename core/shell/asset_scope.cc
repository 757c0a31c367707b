/*
 * Resolves percent-encoded asset URL paths to open regular files beneath a list of roots, and
 * reads them whole. open_asset decodes the path, requires it to be absolute with only plain
 * segments, takes the first root it lies strictly beneath, and opens the rest relative to that
 * root with openat2, or with a canonical-path prefix check when the kernel lacks openat2; only a
 * regular file is accepted. read_asset wraps open_asset with a full read and close. Each refusal
 * carries a status and, through outside, whether the location itself was disallowed.
 * content_type_for picks a MIME type from a name's extension.
 */
#include "core/shell/asset_scope.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pimblet::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

AssetFile refuse(int status, std::string why) {
  AssetFile out;
  out.status = status;
  out.error = std::move(why);
  return out;
}

AssetFile refuse_outside(std::string why) {
  AssetFile out = refuse(403, std::move(why));
  out.outside = true;
  return out;
}

// Non-blocking: opening a FIFO for reading would otherwise wait for a writer. Regular
// files read the same either way.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// openat2 keeps the whole walk beneath the root, symlinks included.
int open_beneath(int root_fd, const std::string& relative) {
  struct open_how how {};
  how.flags = kOpenFlags;
  // RESOLVE_BENEATH fails the open when the walk would leave root_fd, through "..", an absolute
  // path or a symlink; RESOLVE_NO_MAGICLINKS refuses /proc-style magic links.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof(how)));
}

// For kernels without openat2: the real path must stay under the real root.
int open_by_prefix(const std::filesystem::path& root, const std::string& relative) {
  std::error_code ec;
  auto real_root = std::filesystem::canonical(root, ec);
  if (ec) return -1;
  auto real = std::filesystem::canonical(root / relative, ec);
  if (ec) return -1;
  auto root_text = real_root.string() + "/";
  // The root plus '/' as prefix keeps root "/data/av" from matching "/data/avatars/x"; a real path
  // equal to the root itself also fails here.
  if (real.string().rfind(root_text, 0) != 0) {
    errno = EXDEV;
    return -1;
  }
  // The canonical path has no links left; O_NOFOLLOW makes open fail rather than follow a link at
  // its last component.
  return open(real.c_str(), kOpenFlags | O_NOFOLLOW);
}

}  // namespace

std::optional<std::string> decode_asset_path(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      // An escape needs two more characters: "%4" at the end has i+2 equal to the size and fails.
      if (i + 2 >= encoded.size()) return std::nullopt;
      int hi = hex_value(encoded[i + 1]);
      int lo = hex_value(encoded[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For example "%2e" gives '.', which passes here; the segment check below then refuses it if
      // it forms "." or "..".
      char decoded = static_cast<char>(hi * 16 + lo);
      if (decoded == '/' || decoded == '\\' || decoded == '\0') return std::nullopt;
      out.push_back(decoded);
      i += 2;
    } else {
      if (c == '\0') return std::nullopt;
      out.push_back(c);
    }
  }
  return out;
}

AssetFile open_asset(std::string_view encoded_path,
                     const std::vector<std::filesystem::path>& roots) {
  auto decoded = decode_asset_path(encoded_path);
  if (!decoded) return refuse_outside("the path holds an encoded separator, NUL or a bad escape");
  const std::string& path = *decoded;
  if (path.empty() || path.front() != '/') return refuse_outside("the path is not absolute");

  // Every segment must be a plain name: no empty, "." or ".." segments.
  std::size_t start = 1;
  // Using start <= size also checks the segment after a trailing slash: "/a/" ends in an empty
  // segment and is refused, as is "/" alone.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return refuse_outside("the path has an empty, '.' or '..' segment");
    }
    start = end + 1;
  }

  for (const auto& root : roots) {
    std::string root_text = root.lexically_normal().string();
    while (root_text.size() > 1 && root_text.back() == '/') root_text.pop_back();
    // Root "/data/av" matches "/data/av/x.png" but not "/data/avatars/x.png", since the next
    // character must be '/' and at least one character must follow it.
    if (path.size() <= root_text.size() + 1 || path.compare(0, root_text.size(), root_text) != 0 ||
        path[root_text.size()] != '/') {
      continue;
    }
    std::string relative = path.substr(root_text.size() + 1);

    // O_PATH gives only a handle to walk from; the file itself is opened relative to it.
    int root_fd = open(root_text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return refuse(404, "the folder does not exist");
    int fd = open_beneath(root_fd, relative);
    if (fd < 0 && errno == ENOSYS) fd = open_by_prefix(root_text, relative);
    // Saved before close, which may overwrite errno.
    int open_errno = errno;
    close(root_fd);
    if (fd < 0) {
      // A missing file, or a path component that is not a folder, is a 404.
      if (open_errno == ENOENT || open_errno == ENOTDIR) return refuse(404, "no such file");
      AssetFile out =
          refuse(403, std::string("the file leaves the allowed folder or cannot be opened: ") +
                          std::strerror(open_errno));
      // RESOLVE_BENEATH answers EXDEV for a walk that would leave the root (the prefix
      // fallback too), ELOOP for a magic link.
      out.outside = open_errno == EXDEV || open_errno == ELOOP;
      return out;
    }
    struct stat st {};
    // Checked on the opened descriptor, so a FIFO or device reached by the path is refused here
    // without any read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return refuse(403, "not a regular file");
    }
    AssetFile out;
    out.fd = fd;
    out.status = 200;
    out.path = path;
    out.size = st.st_size;
    return out;
  }
  return refuse_outside("the path is outside the allowed folders");
}

AssetBytes read_asset(std::string_view encoded_path,
                      const std::vector<std::filesystem::path>& roots) {
  AssetFile file = open_asset(encoded_path, roots);
  AssetBytes out;
  out.status = file.status;
  out.error = std::move(file.error);
  out.outside = file.outside;
  out.path = std::move(file.path);
  if (file.status != 200) return out;
  // At most the size fstat saw: a file that grows meanwhile is served as it was.
  out.bytes.resize(static_cast<std::size_t>(file.size));
  std::size_t done = 0;
  // A short read loops, EINTR retries, and any other read error turns the answer into a 403 with
  // no bytes.
  while (done < out.bytes.size()) {
    ssize_t n = read(file.fd, out.bytes.data() + done, out.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.status = 403;
      out.error = std::string("the file cannot be read: ") + std::strerror(errno);
      out.bytes.clear();
      break;
    }
    if (n == 0) break;  // it shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  // Trims to what was read when the file shrank: size 10 with 6 bytes read leaves 6; after an
  // error bytes is already empty, so the min keeps 0.
  out.bytes.resize(std::min(done, out.bytes.size()));
  close(file.fd);
  return out;
}

const char* content_type_for(std::string_view name) {
  auto ends = [&](std::string_view ext) {
    return name.size() >= ext.size() &&
           name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  // Suffixes are compared case-sensitively and in this order: "a.PNG" falls through to
  // application/octet-stream.
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".webp")) return "image/webp";
  if (ends(".gif")) return "image/gif";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".wav")) return "audio/wav";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

}  // namespace pimblet::shell
