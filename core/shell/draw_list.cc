/*
 * Turns the JSON arguments of the draw_characters window command into typed draw requests, and
 * maps a frame URL to its origin, path and pack. parse_draw_request checks the top-level arguments
 * against draw_characters_args first, then parses the character list, an optional bubble with
 * optional actions, an optional hitbox and an optional window size. The first problem found ends
 * parsing, with a message prefixed by where it was found, such as "characters[3]: " or "bubble:
 * actions[1]: ". Each spec function builds its list once, as a function-local static.
 * resolve_frame_url stands apart and groups frames into packs: the built-in characters directory,
 * or the user root a file falls under.
 */
#include "core/shell/draw_list.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/shell/app_bundle.h"
#include "core/shell/asset_scope.h"

namespace pimblet::shell {

namespace {

// Passed to every check_args call, including those for nested entries, bubbles, actions and
// hitboxes.
constexpr const char* kCommand = "window|draw_characters";

// Each element of characters is checked against this list before its fields are read, so every get
// below meets the type named here.
const std::vector<ArgSpec>& entry_spec() {
  static const std::vector<ArgSpec> spec = {
      {"frame", ArgType::String},   {"x", ArgType::Number},      {"y", ArgType::Number},
      {"width", ArgType::Number},   {"height", ArgType::Number}, {"mirrored", ArgType::Boolean},
      {"opacity", ArgType::Number}, {"clip", ArgType::Boolean},  {"offset", ArgType::Number},
      {"tilt", ArgType::Number},
  };
  return spec;
}

// Default stream formatting keeps six significant digits: 0.1234567 prints as "0.123457" and 1e7
// as "1e+07".
std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

const std::vector<ArgSpec>& bubble_spec() {
  static const std::vector<ArgSpec> spec = {
      {"x", ArgType::Number},
      {"y", ArgType::Number},
      {"width", ArgType::Number},
      {"height", ArgType::Number},
      {"tailX", ArgType::Number},
      {"text", ArgType::String},
      {"actions", ArgType::Array, true},
  };
  return spec;
}

const std::vector<ArgSpec>& action_spec() {
  static const std::vector<ArgSpec> spec = {{"id", ArgType::String}, {"label", ArgType::String}};
  return spec;
}

// Only lowercase a-z and '-' are allowed, within kMaxActionId bytes: "close-bubble" passes, while
// "Close", "ok_1" and "" fail.
bool plain_id(const std::string& id) {
  return !id.empty() && id.size() <= kMaxActionId && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '-';
  });
}

// The count is checked before any element. Each action then passes its spec, the id and label
// rules and a duplicate scan against those already accepted, which the count cap keeps short.
Result<std::vector<BubbleAction>> parse_actions(const Json& list) {
  using Out = Result<std::vector<BubbleAction>>;
  if (list.size() > kMaxBubbleActions) {
    return Out::fail("bubble: at most " + std::to_string(kMaxBubbleActions) + " actions, got " +
                     std::to_string(list.size()));
  }
  std::vector<BubbleAction> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = "bubble: actions[" + std::to_string(i) + "]: ";
    if (auto error = check_args(kCommand, action_spec(), list[i])) return Out::fail(where + *error);
    BubbleAction a{list[i]["id"].get<std::string>(), list[i]["label"].get<std::string>()};
    if (!plain_id(a.id)) {
      // Only the first 40 bytes of a rejected id are echoed into the message.
      return Out::fail(where + "id must be 1 to 32 of a-z and '-', got \"" + a.id.substr(0, 40) +
                       "\"");
    }
    // The label length is counted in bytes, so a multi-byte character uses up more than one.
    if (a.label.empty() || a.label.size() > kMaxActionLabel) {
      return Out::fail(where + "label must be 1 to 64 bytes, got " +
                       std::to_string(a.label.size()));
    }
    for (const auto& earlier : out) {
      // The later of two equal ids is the one reported, with its own index.
      if (earlier.id == a.id) return Out::fail(where + "id \"" + a.id + "\" is given twice");
    }
    out.push_back(std::move(a));
  }
  return Out::ok(std::move(out));
}

const std::vector<ArgSpec>& hitbox_spec() {
  static const std::vector<ArgSpec> spec = {
      {"x", ArgType::Number},
      {"y", ArgType::Number},
      {"width", ArgType::Number},
      {"height", ArgType::Number},
  };
  return spec;
}

// Unlike characters and bubbles, a hitbox may have zero width or height, and its x and y may be
// negative down to -kMaxCharacterBox.
Result<HitboxDraw> parse_hitbox(const Json& box) {
  using Out = Result<HitboxDraw>;
  const std::string where = "hitbox: ";
  if (auto error = check_args(kCommand, hitbox_spec(), box)) return Out::fail(where + *error);
  HitboxDraw h{box["x"].get<double>(), box["y"].get<double>(), box["width"].get<double>(),
               box["height"].get<double>()};
  for (auto [name, v] : {std::pair{"x", h.x}, {"y", h.y}}) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is
    // rejected along with infinities and values out of range.
    if (!(std::abs(v) <= kMaxCharacterBox)) {
      return Out::fail(where + name + " must be a finite number between -4096 and 4096, got " +
                       number_text(v));
    }
  }
  for (auto [name, v] : {std::pair{"width", h.width}, {"height", h.height}}) {
    if (!(v >= 0 && v <= kMaxCharacterBox)) {
      return Out::fail(where + name + " must be from 0 to 4096, got " + number_text(v));
    }
  }
  return Out::ok(h);
}

}  // namespace

std::vector<ArgSpec> draw_characters_args() {
  return {{"characters", ArgType::Array},
          {"bubble", ArgType::Object, true},
          {"hitbox", ArgType::Object, true},
          {"windowWidth", ArgType::Number, true},
          {"windowHeight", ArgType::Number, true}};
}

// Relies on characters existing and being an array; parse_draw_request has already checked args
// before it calls this. The list size is checked before any entry is read.
Result<std::vector<CharacterDraw>> parse_draw_list(const Json& args) {
  using Out = Result<std::vector<CharacterDraw>>;
  const Json& list = args.at("characters");
  if (list.size() > kMaxDrawnCharacters) {
    return Out::fail("at most " + std::to_string(kMaxDrawnCharacters) +
                     " characters can be drawn, got " + std::to_string(list.size()));
  }
  std::vector<CharacterDraw> out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& e = list[i];
    std::string where = "characters[" + std::to_string(i) + "]: ";
    if (auto error = check_args(kCommand, entry_spec(), e)) return Out::fail(where + *error);
    CharacterDraw d;
    d.frame = e["frame"].get<std::string>();
    d.x = e["x"].get<double>();
    d.y = e["y"].get<double>();
    d.width = e["width"].get<double>();
    d.height = e["height"].get<double>();
    d.mirrored = e["mirrored"].get<bool>();
    d.opacity = e["opacity"].get<double>();
    d.clip = e["clip"].get<bool>();
    d.offset = e["offset"].get<double>();
    d.tilt = e["tilt"].get<double>();
    // x, y, offset and tilt need only be finite; no range is enforced on them.
    for (auto [name, v] :
         {std::pair{"x", d.x}, {"y", d.y}, {"offset", d.offset}, {"tilt", d.tilt}}) {
      if (!std::isfinite(v)) return Out::fail(where + name + " must be a finite number");
    }
    for (auto [name, v] : {std::pair{"width", d.width}, {"height", d.height}}) {
      // Zero is refused here, unlike in a hitbox; NaN also fails, because the test is negated.
      if (!(v > 0 && v <= kMaxCharacterBox)) {
        return Out::fail(where + name + " must be more than 0 and at most 4096, got " +
                         number_text(v));
      }
    }
    // Inclusive at both ends, so 0 and 1 pass, while 1.01 and NaN fail.
    if (!(d.opacity >= 0 && d.opacity <= 1)) {
      return Out::fail(where + "opacity must be between 0 and 1, got " + number_text(d.opacity));
    }
    // This check comes after the numeric ones, so an entry that is wrong in both ways reports its
    // number first.
    if (d.frame.empty()) return Out::fail(where + "frame must not be empty");
    out.push_back(std::move(d));
  }
  return Out::ok(std::move(out));
}

Result<DrawRequest> parse_draw_request(const Json& args) {
  using Out = Result<DrawRequest>;
  DrawRequest out;
  // Has to come first: parse_draw_list calls at("characters"), which needs the key to be present.
  if (auto error = check_args(kCommand, draw_characters_args(), args)) return Out::fail(*error);
  auto characters = parse_draw_list(args);
  if (!characters) return Out::fail(characters.error());
  out.characters = std::move(characters.value());

  auto bubble = args.find("bubble");
  // A bubble that is absent and one that is null both leave out.bubble unset.
  if (bubble != args.end() && !bubble->is_null()) {
    const std::string where = "bubble: ";
    if (auto error = check_args(kCommand, bubble_spec(), *bubble)) return Out::fail(where + *error);
    BubbleDraw b;
    b.x = (*bubble)["x"].get<double>();
    b.y = (*bubble)["y"].get<double>();
    b.width = (*bubble)["width"].get<double>();
    b.height = (*bubble)["height"].get<double>();
    b.tail_x = (*bubble)["tailX"].get<double>();
    b.text = (*bubble)["text"].get<std::string>();
    for (auto [name, v] : {std::pair{"x", b.x}, {"y", b.y}, {"tailX", b.tail_x}}) {
      if (!(std::abs(v) <= kMaxCharacterBox)) {
        return Out::fail(where + name + " must be a finite number between -4096 and 4096, got " +
                         number_text(v));
      }
    }
    for (auto [name, v] : {std::pair{"width", b.width}, {"height", b.height}}) {
      if (!(v > 0 && v <= kMaxCharacterBox)) {
        return Out::fail(where + name + " must be more than 0 and at most 4096, got " +
                         number_text(v));
      }
    }
    if (b.text.size() > kMaxBubbleText) {
      return Out::fail(where + "text must be at most " + std::to_string(kMaxBubbleText) +
                       " bytes, got " + std::to_string(b.text.size()));
    }
    if (auto actions = bubble->find("actions"); actions != bubble->end()) {
      auto parsed = parse_actions(*actions);
      if (!parsed) return Out::fail(parsed.error());
      b.actions = std::move(parsed.value());
    }
    out.bubble = std::move(b);
  }

  auto hitbox = args.find("hitbox");
  // Records that the key is present even when its value is null, so an explicit null can be told
  // apart from an omitted hitbox.
  out.hitbox_given = hitbox != args.end();
  if (out.hitbox_given && !hitbox->is_null()) {
    auto box = parse_hitbox(*hitbox);
    if (!box) return Out::fail(box.error());
    out.hitbox = box.value();
  }

  // A missing or null side gives nullopt. Otherwise the value must be a whole number from 1 to
  // kMaxCharacterBox: 800.0 gives 800, while 800.5, 0 and NaN fail.
  auto read_side = [&](const char* name) -> Result<std::optional<int>> {
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return Result<std::optional<int>>::ok(std::nullopt);
    double v = it->get<double>();
    if (!(v >= 1 && v <= kMaxCharacterBox && v == std::floor(v))) {
      return Result<std::optional<int>>::fail(
          std::string(name) + " must be a whole number from 1 to 4096, got " + number_text(v));
    }
    return Result<std::optional<int>>::ok(static_cast<int>(v));
  };
  auto width = read_side("windowWidth");
  if (!width) return Out::fail(width.error());
  auto height = read_side("windowHeight");
  if (!height) return Out::fail(height.error());
  // The two sides are given together or not at all: a width of 800 with no height fails.
  if (width.value().has_value() != height.value().has_value()) {
    return Out::fail("windowWidth and windowHeight go together");
  }
  out.window_width = width.value();
  out.window_height = height.value();
  return Out::ok(std::move(out));
}

Result<FrameSource> resolve_frame_url(std::string_view url,
                                      const std::vector<std::filesystem::path>& roots) {
  using Out = Result<FrameSource>;
  auto local = parse_local_url(url);
  if (!local) {
    return Out::fail("a frame URL must begin with pimblet://localhost/ or asset://localhost/: " +
                     std::string(url));
  }
  FrameSource out;
  out.path = local->path;
  std::string_view path = out.path;
  if (local->scheme == LocalScheme::App) {
    // The same refusal as the app scheme's; the index page is no frame either.
    if (path.size() < 2 || path.find("..") != std::string_view::npos) {
      return Out::fail("not a file of the application: " + std::string(url));
    }
    out.origin = FrameOrigin::App;
    // "/characters/<id>/..." is one built-in pack.
    std::size_t id_end = path.find('/', std::string_view("/characters/").size());
    out.pack = path.rfind("/characters/", 0) == 0 && id_end != std::string_view::npos
                   ? std::string(path.substr(0, id_end))
                   : std::string(path.substr(0, path.rfind('/')));
    return Out::ok(std::move(out));
  }
  out.origin = FrameOrigin::UserFile;
  auto decoded = decode_asset_path(path);
  std::filesystem::path file = decoded ? std::filesystem::path(*decoded) : "";
  // If decoding fails, the file path is empty, the raw path stands as the pack, and the root loop
  // below skips every root.
  out.pack = decoded ? file.parent_path().string() : std::string(path);
  for (const auto& root : roots) {
    // The first root that contains the file decides the pack: for root "/data/packs" and file
    // "/data/packs/fox/run/1.png", relative begins with "fox" and the pack becomes
    // "/data/packs/fox".
    auto relative = file.lexically_relative(root);
    if (!decoded || relative.empty() || *relative.begin() == "..") continue;
    out.pack = (root / *relative.begin()).string();
    break;
  }
  // The URL query is appended to the pack, so the same folder reached with a different query
  // counts as a different pack.
  out.pack += local->query;
  return Out::ok(std::move(out));
}

}  // namespace pimblet::shell
