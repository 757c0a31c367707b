#pragma once
// A long command message crosses from a page in parts (WebKit turns one long value into
// script objects on the main loop in one go, which holds it for most of a second; a part
// at a time keeps each step short). A page sends the parts of one message in order, one
// message at a time; this puts each page's parts back together.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/shell/command_table.h"

namespace pimblet::shell {

// Longest part the page sends, in UTF-16 units of the message's JSON text.
inline constexpr std::size_t kMessagePartUnits = std::size_t{1} << 20;

struct PartHeader {
  double id = 0;     // the same for every part of one message
  double index = 0;  // 0, 1, … count - 1
  double count = 0;
};

class MessageParts {
 public:
  enum class State { Incomplete, Complete, Refused };
  struct Step {
    State state = State::Incomplete;
    std::string text;  // Complete: the whole JSON text; Refused: why
  };

  explicit MessageParts(std::size_t max_bytes = kMaxMessageBytes) : max_bytes_(max_bytes) {}

  // Adds `text`, part `header.index` of message `header.id` from `page`. A first part
  // starts the page's message afresh (one left unfinished by a page that went away is
  // dropped); a part out of order drops the message and is refused, as is one that takes
  // it past `max_bytes`.
  Step add(const std::string& page, const PartHeader& header, std::string_view text);
  // Drops what `page` has sent of an unfinished message.
  void forget(const std::string& page) { partial_.erase(page); }
  std::size_t pending(const std::string& page) const;

 private:
  struct Partial {
    double id = 0;
    double count = 0;
    double next = 0;
    std::string text;
  };
  std::size_t max_bytes_;
  std::map<std::string, Partial> partial_;
};

}  // namespace pimblet::shell
