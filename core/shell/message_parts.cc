#include "core/shell/message_parts.h"

#include <cmath>

namespace pimblet::shell {

namespace {

bool whole_number(double v) { return std::isfinite(v) && v >= 0 && v == std::floor(v); }

}  // namespace

MessageParts::Step MessageParts::add(const std::string& page, const PartHeader& header,
                                     std::string_view text) {
  auto refuse = [&](std::string why) {
    partial_.erase(page);
    return Step{State::Refused, std::move(why)};
  };
  if (!whole_number(header.index) || !whole_number(header.count) || header.count < 1 ||
      header.index >= header.count || !std::isfinite(header.id)) {
    return refuse("a part of a command message must give whole numbers index < count");
  }
  if (header.index == 0) partial_[page] = Partial{header.id, header.count, 0, {}};
  auto it = partial_.find(page);
  if (it == partial_.end() || it->second.id != header.id || it->second.count != header.count ||
      it->second.next != header.index) {
    return refuse("a part of a command message arrived out of order");
  }
  Partial& p = it->second;
  if (p.text.size() + text.size() > max_bytes_) {
    return refuse(
        max_bytes_ == kMaxMessageBytes
            ? "a command message may be at most " + std::to_string(kMaxMessageMegabytes) + " MB"
            : "a command message may be at most " + std::to_string(max_bytes_) + " bytes");
  }
  p.text.append(text);
  p.next += 1;
  if (p.next < p.count) return Step{};
  Step done{State::Complete, std::move(p.text)};
  partial_.erase(it);
  return done;
}

std::size_t MessageParts::pending(const std::string& page) const {
  auto it = partial_.find(page);
  return it == partial_.end() ? 0 : it->second.text.size();
}

}  // namespace pimblet::shell
