/*
 * Builds the text of an XDG autostart desktop entry for an executable, and writes, checks or
 * removes that entry's file; enabling writes a temporary file beside the entry and renames it into
 * place.
 */
#include "core/shell/autostart.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "core/app/identity.h"

namespace pimblet::shell {

namespace {

std::string quote_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    // The Exec key's quoting rules: inside double quotes, '"', '`', '$' and '\' each take a
    // backslash, so /opt/a$b becomes "/opt/a\$b" before the second pass.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  // Within a desktop file a backslash is itself escaped once more.
  std::string escaped;
  for (char c : out) {
    // Doubles every backslash, including the ones added above: the \$ of "/opt/a\$b" is written as
    // \\$ in the file.
    if (c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

std::string autostart_desktop_text(const std::filesystem::path& executable) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += std::string("Name=") + identity::kProductName + "\n";
  text += std::string("Comment=") + identity::kDescription + "\n";
  text += "Exec=" + quote_exec(executable.string()) + "\n";
  text += std::string("Icon=") + identity::kIdentifier + "\n";
  text += "Terminal=false\n";
  text += "StartupNotify=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::filesystem::path executable_from_proc_link(const std::string& link_target) {
  constexpr std::string_view kDeleted = " (deleted)";
  // A link target of an executable that was removed or replaced ends in " (deleted)": "/usr/bin/p
  // (deleted)" gives "/usr/bin/p".
  if (link_target.ends_with(kDeleted)) {
    return link_target.substr(0, link_target.size() - kDeleted.size());
  }
  return link_target;
}

Result<bool> autostart_is_enabled(const AutostartEntry& entry) {
  std::error_code ec;
  bool exists = std::filesystem::is_regular_file(entry.file, ec);
  // A missing file, or anything that is not a regular file, reads as disabled; any other failure
  // to check is an error.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return Result<bool>::fail("Could not read the autostart entry: " + ec.message());
  }
  return Result<bool>::ok(exists);
}

Status autostart_enable(const AutostartEntry& entry) {
  std::error_code ec;
  std::filesystem::create_directories(entry.file.parent_path(), ec);
  if (ec)
    return Status::fail("Could not create " + entry.file.parent_path().string() + ": " +
                        ec.message());
  // Write beside the target and rename, so a half-written entry never exists.
  auto temp = entry.file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << autostart_desktop_text(entry.executable);
    // The stream closes at the end of this block, before rename moves the file.
    if (!out) return Status::fail("Could not write " + temp.string());
  }
  std::filesystem::rename(temp, entry.file, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return Status::fail("Could not write " + entry.file.string() + ": " + ec.message());
  }
  return ok_status();
}

Status autostart_disable(const AutostartEntry& entry) {
  std::error_code ec;
  // Removing a file that does not exist returns false without setting ec, so disabling an absent
  // entry succeeds.
  std::filesystem::remove(entry.file, ec);
  if (ec) return Status::fail("Could not remove " + entry.file.string() + ": " + ec.message());
  return ok_status();
}

}  // namespace pimblet::shell
