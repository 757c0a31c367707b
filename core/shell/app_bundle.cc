/*
 * Maps app-scheme paths to GResource lookups under the page prefix, and splits URLs of the two
 * local schemes into scheme, path and query.
 */
#include "core/shell/app_bundle.h"

#include <string>

namespace pimblet::shell {

GBytes* lookup_app_file(std::string_view url_path) {
  std::string path(url_path);
  if (path.empty() || path == "/") path = "/index.html";
  // Any ".." substring is refused, even inside a name such as "a..b".
  if (path.find("..") != std::string::npos) return nullptr;
  return g_resources_lookup_data((kPageResourcePrefix + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                 nullptr);
}

std::optional<LocalUrl> parse_local_url(std::string_view url) {
  constexpr std::string_view kApp = "pimblet://localhost/";
  constexpr std::string_view kAsset = "asset://localhost/";
  LocalUrl out;
  std::string_view rest;
  if (url.starts_with(kApp)) {
    out.scheme = LocalScheme::App;
    rest = url.substr(kApp.size() - 1);
  } else if (url.starts_with(kAsset)) {
    out.scheme = LocalScheme::Asset;
    rest = url.substr(kAsset.size() - 1);
  } else {
    return std::nullopt;
  }
  std::size_t query_at = rest.find_first_of("?#");
  out.path = std::string(rest.substr(0, query_at));
  if (query_at != std::string_view::npos) out.query = std::string(rest.substr(query_at));
  return out;
}

}  // namespace pimblet::shell
