#pragma once
// AI keys in the desktop's Secret Service (GNOME Keyring, KWallet…) through libsecret: one
// item per provider in the default collection, labelled "Pimblet AI key (<provider>)".
// Every call blocks on D-Bus (and, for a locked keyring, on the user's unlock prompt):
// run them on a worker thread.
#include <optional>
#include <string>

#include "core/ai/provider_id.h"
#include "core/shell/result.h"

namespace pimblet::ai {

// Whether a Secret Service answers on the session bus: one session opened with it.
bool secret_service_available();

Result<std::optional<std::string>> keyring_lookup(Provider provider);
Status keyring_store(Provider provider, const std::string& key);
Status keyring_clear(Provider provider);

}  // namespace pimblet::ai
