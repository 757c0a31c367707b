#pragma once
// The page bundle compiled into the program as GResources, and the URLs of the two schemes
// that reach local files: pimblet://localhost/ (the bundle) and asset://localhost/ (user
// avatar files, see asset_scope.h). The web views, the core's drawing and the companion's
// script host all read files through these, so each answers the same for a URL.
#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

namespace pimblet::shell {

// Where the page bundle lives in the program's GResources.
inline constexpr const char* kPageResourcePrefix = "/com/pimblet/app/web";

// The bundle's file at the path of an app-scheme URL, as the app scheme serves it: "" and
// "/" are the index page; a path holding ".." is never looked up. nullptr when there is no
// such file; otherwise the caller unrefs the bytes.
GBytes* lookup_app_file(std::string_view url_path);

enum class LocalScheme { App, Asset };

struct LocalUrl {
  LocalScheme scheme = LocalScheme::App;
  // From the first '/' after the host up to any query or fragment, still percent-encoded.
  std::string path;
  // "?…" or "#…" as written, or empty.
  std::string query;
};

// pimblet://localhost/<path> or asset://localhost/<path>; nullopt for any other URL.
std::optional<LocalUrl> parse_local_url(std::string_view url);

}  // namespace pimblet::shell
