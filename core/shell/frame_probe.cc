/*
 * Serves the probe_frames command: the handler caps the list length and checks that every element
 * is a string, then runs probe_frames off the main loop and hands over the reply. probe_frames
 * resolves each URL and decodes it through probe_frame, the same path drawing uses, giving one
 * result object per URL in input order.
 */
#include "core/shell/frame_probe.h"

#include "core/shell/draw_list.h"
#include "core/shell/frame_cache.h"
#include "core/shell/task_runner.h"

namespace pimblet::shell {

Json probe_frames(const std::vector<std::string>& urls,
                  const std::vector<std::filesystem::path>& roots) {
  Json out = Json::array();
  for (const auto& url : urls) {
    auto source = resolve_frame_url(url, roots);
    // A URL that does not resolve gives an entry of the same shape, with the resolution message as
    // its error.
    auto size =
        source ? probe_frame(source.value(), roots) : Result<ImageSize>::fail(source.error());
    Json entry;
    entry["url"] = url;
    entry["ok"] = size.has_value();
    entry["width"] = size ? Json(size.value().width) : Json(nullptr);
    entry["height"] = size ? Json(size.value().height) : Json(nullptr);
    entry["error"] = size ? Json(nullptr) : Json(size.error());
    out.push_back(std::move(entry));
  }
  return out;
}

void register_frame_probe_command(CommandTable& table, std::vector<std::filesystem::path> roots) {
  table.add_async(
      "probe_frames", {{"urls", ArgType::Array}},
      [roots = std::move(roots)](const CallContext&, const Json& args, ReplyPtr reply) {
        const Json& list = args.at("urls");
        // Refused before any file is read; 1025 URLs fail even if all are valid.
        if (list.size() > kMaxProbedFrames) {
          reply->reject("probe_frames takes at most " + std::to_string(kMaxProbedFrames) +
                        " URLs at once, got " + std::to_string(list.size()));
          return;
        }
        std::vector<std::string> urls;
        for (std::size_t i = 0; i < list.size(); ++i) {
          // The first non-string element rejects the whole call, naming its index.
          if (!list[i].is_string()) {
            reply->reject("probe_frames: urls[" + std::to_string(i) + "] must be a string");
            return;
          }
          urls.push_back(list[i].get<std::string>());
        }
        // The job copies the URLs and roots, so it needs nothing from the handler once it runs; it
        // always yields ok, since failures are carried inside the array.
        run_in_background([urls = std::move(urls),
                           roots]() { return Result<Json>::ok(probe_frames(urls, roots)); },
                          std::move(reply));
      });
}

}  // namespace pimblet::shell
