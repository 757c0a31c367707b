#include "core/ai/key_store.h"

#include <atomic>
#include <cstdio>

#include "core/ai/key_file.h"
#include "core/ai/secret_service.h"
#include "core/ai/unicode_text.h"
#include "core/shell/log.h"

namespace pimblet::ai {

namespace {

using shell::Json;

constexpr const char* kLogTarget = "pimblet_lib::ai";
constexpr const char* kMask = "\u2022\u2022\u2022\u2022";

enum class Backend { Keyring, File };

std::optional<std::string> non_blank(std::string_view key) {
  std::string_view trimmed = trim(key);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Moves the keys of an old key file into the keyring and removes the file. A file that
// cannot be read is reported and left alone; so is one whose keys could not all be moved.
Status import_key_file(const KeyStoreConfig& config) {
  auto file = config.app_data / kKeyFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ok_status();
  auto keys = read_key_file(file);
  if (!keys) return Status::fail(keys.error());
  for (const auto& [name, value] : keys.value().items()) {
    auto provider = parse_provider(name);
    auto key = non_blank(value.get_ref<const std::string&>());
    if (!provider || !key) continue;
    auto stored = keyring_store(*provider, *key);
    if (!stored) return stored;
  }
  if (!std::filesystem::remove(file, ec) && ec) {
    return Status::fail("Could not remove the old secrets file: " + ec.message());
  }
  return ok_status();
}

Result<Backend> open_store(const KeyStoreConfig& config) {
  if (config.use_secret_service && secret_service_available()) {
    auto imported = import_key_file(config);
    if (!imported) return Result<Backend>::fail(imported.error());
    return Result<Backend>::ok(Backend::Keyring);
  }
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    log::warn(kLogTarget,
              "[APP] No Secret Service answers on the session bus; AI keys are kept in a "
              "private file readable only by you (" +
                  (config.app_data / kKeyFileName).string() + ")");
  }
  return Result<Backend>::ok(Backend::File);
}

Result<Json> status_result(const std::optional<std::string>& key) {
  return Result<Json>::ok(status_json(key));
}

}  // namespace

std::string masked_tail(std::string_view key) {
  std::size_t count = char_count(key);
  if (count <= 4) return kMask;
  std::string_view head = first_chars(key, count - 4);
  return std::string(kMask) + std::string(key.substr(head.size()));
}

Json status_json(const std::optional<std::string>& key) {
  Json status;
  status["hasKey"] = key.has_value();
  status["maskedTail"] = key ? Json(masked_tail(*key)) : Json(nullptr);
  return status;
}

Result<std::optional<std::string>> load_key(const KeyStoreConfig& config, Provider provider) {
  using Out = Result<std::optional<std::string>>;
  auto backend = open_store(config);
  if (!backend) return Out::fail(backend.error());
  if (backend.value() == Backend::Keyring) {
    auto key = keyring_lookup(provider);
    if (!key) return key;
    return Out::ok(key.value() ? non_blank(*key.value()) : std::nullopt);
  }
  auto keys = read_key_file(config.app_data / kKeyFileName);
  if (!keys) return Out::fail(keys.error());
  auto it = keys.value().find(std::string(provider_name(provider)));
  if (it == keys.value().end()) return Out::ok(std::nullopt);
  return Out::ok(non_blank(it->get_ref<const std::string&>()));
}

Result<Json> key_status(const KeyStoreConfig& config, Provider provider) {
  auto key = load_key(config, provider);
  if (!key) return Result<Json>::fail(key.error());
  return status_result(key.value());
}

Result<Json> save_key(const KeyStoreConfig& config, Provider provider, std::string_view api_key) {
  auto key = non_blank(api_key);
  if (!key) return Result<Json>::fail("API key cannot be empty");
  auto backend = open_store(config);
  if (!backend) return Result<Json>::fail(backend.error());
  if (backend.value() == Backend::Keyring) {
    auto stored = keyring_store(provider, *key);
    if (!stored) return Result<Json>::fail(stored.error());
    return status_result(key);
  }
  // Rewritten only after a good read: a damaged file is the user's to repair.
  auto keys = read_key_file(config.app_data / kKeyFileName);
  if (!keys) return Result<Json>::fail(keys.error());
  keys.value()[std::string(provider_name(provider))] = *key;
  auto written = write_key_file(config.app_data, keys.value());
  if (!written) return Result<Json>::fail(written.error());
  return status_result(key);
}

Result<Json> clear_key(const KeyStoreConfig& config, Provider provider) {
  auto backend = open_store(config);
  if (!backend) return Result<Json>::fail(backend.error());
  if (backend.value() == Backend::Keyring) {
    auto cleared = keyring_clear(provider);
    if (!cleared) return Result<Json>::fail(cleared.error());
    return status_result(std::nullopt);
  }
  auto keys = read_key_file(config.app_data / kKeyFileName);
  if (!keys) return Result<Json>::fail(keys.error());
  keys.value().erase(std::string(provider_name(provider)));
  auto written = write_key_file(config.app_data, keys.value());
  if (!written) return Result<Json>::fail(written.error());
  return status_result(std::nullopt);
}

}  // namespace pimblet::ai
