#include "core/ai/secret_service.h"

#include <libsecret/secret.h>

namespace pimblet::ai {

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.pimblet.app.AiKey",
      SECRET_SCHEMA_NONE,
      {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

std::string take_message(GError* error, const char* what) {
  std::string message = what;
  message += error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

}  // namespace

bool secret_service_available() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) {
    if (error) g_error_free(error);
    return false;
  }
  g_object_unref(service);
  return true;
}

Result<std::optional<std::string>> keyring_lookup(Provider provider) {
  std::string name(provider_name(provider));
  GError* error = nullptr;
  gchar* key =
      secret_password_lookup_sync(key_schema(), nullptr, &error, "provider", name.c_str(), nullptr);
  if (error != nullptr) {
    return Result<std::optional<std::string>>::fail(
        take_message(error, "Could not read the key from the keyring: "));
  }
  if (key == nullptr) return Result<std::optional<std::string>>::ok(std::nullopt);
  std::string value(key);
  secret_password_free(key);
  return Result<std::optional<std::string>>::ok(std::move(value));
}

Status keyring_store(Provider provider, const std::string& key) {
  std::string name(provider_name(provider));
  std::string label = "Pimblet AI key (" + name + ")";
  GError* error = nullptr;
  if (!secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  key.c_str(), nullptr, &error, "provider", name.c_str(),
                                  nullptr)) {
    return Status::fail(take_message(error, "Could not save the key in the keyring: "));
  }
  return ok_status();
}

Status keyring_clear(Provider provider) {
  std::string name(provider_name(provider));
  GError* error = nullptr;
  secret_password_clear_sync(key_schema(), nullptr, &error, "provider", name.c_str(), nullptr);
  if (error != nullptr) {
    return Status::fail(take_message(error, "Could not remove the key from the keyring: "));
  }
  return ok_status();
}

}  // namespace pimblet::ai
