#include "core/commands/avatars/image_payload.h"

#include <array>

namespace pimblet::avatars {

namespace {

constexpr std::array<int, 256> make_alphabet() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(chars[i])] = i;
  return table;
}
constexpr auto kAlphabet = make_alphabet();

// The whole UTF-8 character that starts at `at`, so an error names what the user sees.
std::string character_at(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  return std::string(text.substr(at, length));
}

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<ImageType> image_type_for_extension(std::string_view extension) {
  std::string lower = lower_extension(extension);
  if (lower == "png") return ImageType::Png;
  if (lower == "gif") return ImageType::Gif;
  if (lower == "webp") return ImageType::Webp;
  if (lower == "jpg") return ImageType::Jpeg;
  return std::nullopt;
}

std::string lower_extension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const char* image_type_name(ImageType type) {
  switch (type) {
    case ImageType::Png:
      return "PNG";
    case ImageType::Gif:
      return "GIF";
    case ImageType::Webp:
      return "WebP";
    case ImageType::Jpeg:
      return "JPEG";
  }
  return "image";
}

Result<std::string> decode_base64_payload(std::string_view data) {
  constexpr std::string_view kMarker = "base64,";
  if (auto at = data.find(kMarker); at != std::string_view::npos) {
    data.remove_prefix(at + kMarker.size());
  }
  std::string out;
  out.reserve(data.size() / 4 * 3 + 3);
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '=') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int value = kAlphabet[static_cast<unsigned char>(c)];
    if (value < 0)
      return Result<std::string>::fail("unexpected character " + character_at(data, i));
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return Result<std::string>::ok(std::move(out));
}

bool has_image_signature(ImageType type, std::string_view bytes) {
  switch (type) {
    case ImageType::Png:
      return starts_with(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8));
    case ImageType::Gif:
      return starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a");
    case ImageType::Webp:
      return bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP";
    case ImageType::Jpeg:
      return starts_with(bytes, "\xFF\xD8\xFF");
  }
  return false;
}

}  // namespace pimblet::avatars
