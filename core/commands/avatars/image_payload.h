#pragma once
// Images as the pages send them: a file extension and base64 text (bare, or a whole
// data URL). Decoding follows the pages' encoders: whitespace is skipped, the first
// '=' ends the data, anything else outside the alphabet is an error.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/shell/result.h"

namespace pimblet::avatars {

// 8 MiB of decoded bytes per image.
inline constexpr std::size_t kMaxImageBytes = std::size_t{8} * 1024 * 1024;

enum class ImageType { Png, Gif, Webp, Jpeg };

// "png", "gif", "webp" or "jpg", compared in lower case.
std::optional<ImageType> image_type_for_extension(std::string_view extension);

// The extension in lower case, as the file is stored.
std::string lower_extension(std::string_view extension);

// "PNG", "GIF", "WebP", "JPEG".
const char* image_type_name(ImageType type);

// Decoded bytes, or "unexpected character X".
Result<std::string> decode_base64_payload(std::string_view data);

// Whether `bytes` begin as a file of that type does: a page must not store, say, a
// script under an image name.
bool has_image_signature(ImageType type, std::string_view bytes);

}  // namespace pimblet::avatars
