#pragma once
// Which files the asset scheme may serve: regular files beneath a small set of roots
// (the user's avatars and pose packs), reached without leaving the root through "..",
// encoded separators or symlinks.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pimblet::shell {

struct AssetFile {
  int fd = -1;        // open for reading when status is 200; the caller closes it
  int status = 404;   // 200, 403 or 404
  std::string error;  // why it was refused
  // Refused for where it is: a path that is no plain absolute path, lies outside the roots
  // or leads out of them through a link. Otherwise a 403 is a file that cannot be served.
  bool outside = false;
  std::filesystem::path path;
  long long size = 0;
};

// Decodes a percent-encoded URL path. Fails (nullopt) on malformed escapes and on
// encoded '/', '\' and NUL, which would change what the path means after decoding.
std::optional<std::string> decode_asset_path(std::string_view encoded);

// Resolves an encoded URL path such as "/home/u/.local/share/com.pimblet.app/avatars/a/idle.png".
// Never waits on the file: it is opened non-blocking and refused unless the opened
// descriptor is a regular file (a FIFO named like a frame is refused at once).
AssetFile open_asset(std::string_view encoded_path,
                     const std::vector<std::filesystem::path>& roots);

struct AssetBytes {
  int status = 404;  // 200, 403 or 404
  std::string error;
  bool outside = false;  // as AssetFile::outside
  std::filesystem::path path;
  std::string bytes;
};

// open_asset, then the whole file read and closed. Blocks on slow disks: call it off the
// main loop.
AssetBytes read_asset(std::string_view encoded_path,
                      const std::vector<std::filesystem::path>& roots);

// A Content-Type for the file name's extension.
const char* content_type_for(std::string_view file_name);

}  // namespace pimblet::shell
