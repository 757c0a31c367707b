#include "core/commands/avatars/avatar_commands.h"

#include "core/shell/task_runner.h"

namespace pimblet::avatars {

namespace {

using shell::ArgType;
using shell::CallContext;
using shell::Json;
using shell::ReplyPtr;

// The shell checks that `images` is an array; its elements are checked here, in the
// shell's words, before anything runs.
Result<std::vector<AvatarImage>> read_images(const std::string& command, const Json& value) {
  std::vector<AvatarImage> images;
  for (const auto& item : value) {
    bool usable = item.is_object() && item.contains("slot") && item["slot"].is_string() &&
                  item.contains("extension") && item["extension"].is_string() &&
                  item.contains("data") && item["data"].is_string();
    if (!usable) {
      return Result<std::vector<AvatarImage>>::fail(
          "invalid args `images` for command `" + command +
          "`: expected an array of objects with string `slot`, `extension` and `data`");
    }
    images.push_back({item["slot"].get<std::string>(), item["extension"].get<std::string>(),
                      item["data"].get<std::string>()});
  }
  return Result<std::vector<AvatarImage>>::ok(std::move(images));
}

template <class T>
Result<Json> as_json(const Result<T>& result) {
  if (!result) return Result<Json>::fail(result.error());
  return Result<Json>::ok(to_json(result.value()));
}

template <class T>
Result<Json> as_json(const Result<std::vector<T>>& result) {
  if (!result) return Result<Json>::fail(result.error());
  Json list = Json::array();
  for (const auto& record : result.value()) list.push_back(to_json(record));
  return Result<Json>::ok(std::move(list));
}

Result<Json> as_null(const Status& status) {
  if (!status) return Result<Json>::fail(status.error());
  return Result<Json>::ok(nullptr);
}

}  // namespace

Json to_json(const UserAvatarRecord& record) {
  Json json;
  json["id"] = record.id;
  json["directory"] = record.directory;
  json["manifest"] = record.manifest;
  json["modified"] = record.modified;
  return json;
}

Json to_json(const PosePackRecord& record) {
  Json json;
  json["avatarKey"] = record.avatar_key;
  json["packId"] = record.pack_id;
  json["directory"] = record.directory;
  json["manifest"] = record.manifest;
  json["modified"] = record.modified;
  return json;
}

void register_avatar_commands(shell::CommandTable& table, const AvatarStore& store) {
  table.add_async(
      "save_user_avatar",
      {{"id", ArgType::String}, {"manifest", ArgType::String}, {"images", ArgType::Array}},
      [store](const CallContext&, const Json& args, ReplyPtr reply) {
        auto images = read_images("save_user_avatar", args["images"]);
        if (!images) return reply->reject(images.error());
        shell::run_in_background(
            [store, id = args["id"].get<std::string>(),
             manifest = args["manifest"].get<std::string>(), images = std::move(images.value())] {
              return as_json(save_user_avatar(store, id, manifest, images));
            },
            std::move(reply));
      });
  table.add_async("list_user_avatars", {},
                  [store](const CallContext&, const Json&, ReplyPtr reply) {
                    shell::run_in_background([store] { return as_json(list_user_avatars(store)); },
                                             std::move(reply));
                  });
  table.add_async("delete_user_avatar", {{"id", ArgType::String}},
                  [store](const CallContext&, const Json& args, ReplyPtr reply) {
                    shell::run_in_background(
                        [store, id = args["id"].get<std::string>()] {
                          return as_null(delete_user_avatar(store, id));
                        },
                        std::move(reply));
                  });
  table.add_async("list_avatar_poses", {},
                  [store](const CallContext&, const Json&, ReplyPtr reply) {
                    shell::run_in_background([store] { return as_json(list_avatar_poses(store)); },
                                             std::move(reply));
                  });
  table.add_async(
      "save_avatar_poses",
      {{"avatarId", ArgType::String},
       {"packId", ArgType::String},
       {"manifestPatch", ArgType::String},
       {"images", ArgType::Array}},
      [store](const CallContext&, const Json& args, ReplyPtr reply) {
        auto images = read_images("save_avatar_poses", args["images"]);
        if (!images) return reply->reject(images.error());
        shell::run_in_background(
            [store, avatar = args["avatarId"].get<std::string>(),
             pack = args["packId"].get<std::string>(),
             patch = args["manifestPatch"].get<std::string>(), images = std::move(images.value())] {
              return as_json(save_avatar_poses(store, avatar, pack, patch, images));
            },
            std::move(reply));
      });
  table.add_async("delete_avatar_poses",
                  {{"avatarId", ArgType::String}, {"packId", ArgType::String, true}},
                  [store](const CallContext&, const Json& args, ReplyPtr reply) {
                    std::optional<std::string> pack;
                    if (auto it = args.find("packId"); it != args.end() && it->is_string()) {
                      pack = it->get<std::string>();
                    }
                    shell::run_in_background(
                        [store, avatar = args["avatarId"].get<std::string>(), pack] {
                          return as_null(delete_avatar_poses(store, avatar, pack));
                        },
                        std::move(reply));
                  });
}

}  // namespace pimblet::avatars
