#pragma once
// One exchange with a service: send the built request through the core's HTTP client and
// read the answer. Asynchronous on this thread's main context; no retry.
#include <chrono>
#include <cstdint>
#include <functional>

#include "core/ai/provider_reply.h"
#include "core/ai/provider_request.h"

namespace pimblet::ai {

// The whole exchange: connecting, sending and reading.
inline constexpr std::chrono::milliseconds kProviderTimeout{25000};

using ProviderCallback = std::function<void(AiOutcome<ProviderReply>)>;

// `done` runs exactly once, later, on this thread's main context.
void call_provider(const ProviderRequest& request, Provider provider, std::uint32_t max_tokens,
                   ProviderCallback done, std::chrono::milliseconds limit = kProviderTimeout);

}  // namespace pimblet::ai
