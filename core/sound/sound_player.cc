#include "core/sound/sound_player.h"

#include <gst/gst.h>

#include <optional>

#include "core/app/identity.h"
#include "core/shell/log.h"

namespace pimblet::sound {

namespace {

// Sounds overlapping beyond this are dropped: a page calling in a loop must not pile up
// pipelines and their threads.
constexpr std::size_t kMaxPlaying = 8;

// GStreamer loads its plugin registry when it starts: done once, on the first play.
const std::optional<std::string>& gstreamer_failure() {
  static const std::optional<std::string> failure = []() -> std::optional<std::string> {
    GError* error = nullptr;
    if (gst_init_check(nullptr, nullptr, &error)) return std::nullopt;
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return "GStreamer did not start: " + why;
  }();
  return failure;
}

std::string error_text(GstMessage* message) {
  if (message == nullptr) return "the sound could not be started";
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  std::string why = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return why;
}

}  // namespace

struct SoundPlayer::Play {
  SoundPlayer* owner = nullptr;
  std::string name;
  GstElement* pipeline = nullptr;
  guint watch = 0;
  std::function<void(const PlayEnd&)> ended;

  ~Play() {
    if (watch != 0) g_source_remove(watch);
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }
};

SoundPlayer::SoundPlayer(PlayerOptions options) : options_(std::move(options)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::play(const SoundRequest& request, std::function<void(const PlayEnd&)> ended) {
  auto fail = [&](const std::string& why, bool warn) {
    if (warn) warn_once(request.name, why);
    if (ended) ended(PlayEnd{false, why});
  };
  if (plays_.size() >= kMaxPlaying) return fail("too many sounds at once", false);
  if (const auto& failure = gstreamer_failure()) return fail(*failure, true);
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (pipeline == nullptr) return fail("GStreamer has no playbin element", true);

  auto play = std::make_unique<Play>();
  play->owner = this;
  play->name = request.name;
  play->pipeline = pipeline;
  play->ended = std::move(ended);
  std::string uri = options_.sounds_uri + request.name + ".wav";
  g_object_set(pipeline, "uri", uri.c_str(), "volume", request.volume, nullptr);
  // Sound only: no video or subtitle sinks are made.
  gst_util_set_object_arg(G_OBJECT(pipeline), "flags", "audio");
  if (!options_.audio_sink.empty()) {
    if (GstElement* sink = gst_element_factory_make(options_.audio_sink.c_str(), nullptr)) {
      g_object_set(pipeline, "audio-sink", sink, nullptr);
    }
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  play->watch = gst_bus_add_watch(
      bus,
      +[](GstBus*, GstMessage* message, gpointer data) -> gboolean {
        auto* play = static_cast<Play*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_EOS:
            play->owner->finish(play, PlayEnd{true, {}}, true);
            return G_SOURCE_REMOVE;
          case GST_MESSAGE_ERROR:
            play->owner->finish(play, PlayEnd{false, error_text(message)}, true);
            return G_SOURCE_REMOVE;
          default:
            return G_SOURCE_CONTINUE;
        }
      },
      play.get());
  Play* started = play.get();
  plays_.emplace(started, std::move(play));
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // The reason is on the bus already (a missing file fails at once).
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    finish(started, PlayEnd{false, error_text(message)}, false);
    if (message) gst_message_unref(message);
  }
  gst_object_unref(bus);
}

void SoundPlayer::finish(Play* play, const PlayEnd& end, bool from_watch) {
  auto it = plays_.find(play);
  if (it == plays_.end()) return;
  std::unique_ptr<Play> owned = std::move(it->second);
  plays_.erase(it);
  // A watch that is being dispatched now ends by returning G_SOURCE_REMOVE.
  if (from_watch) owned->watch = 0;
  auto ended = std::move(owned->ended);
  std::string name = owned->name;
  owned.reset();
  if (!end.played) warn_once(name, end.error);
  if (ended) ended(end);
}

void SoundPlayer::warn_once(const std::string& name, const std::string& why) {
  if (!warned_.insert(name).second) return;
  log::warn(identity::kLogTarget, "[SOUND] Cannot play the " + name + " sound: " + why);
}

void register_sound_commands(shell::CommandTable& table, std::shared_ptr<SoundPlayer> player) {
  table.add("play_sound", play_sound_args(),
            [player = std::move(player)](const shell::CallContext&,
                                         const shell::Json& args) -> Result<shell::Json> {
              auto request = parse_sound_request(args);
              if (!request) return Result<shell::Json>::fail(request.error());
              player->play(request.value());
              return Result<shell::Json>::ok(nullptr);
            });
}

}  // namespace pimblet::sound
