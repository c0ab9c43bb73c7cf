// The rules on a call's pace that a transfer loop watches beside the stall
// limit: the low-speed rule and the whole-call limit of CallLimits.
//
// The low-speed rule counts bytes sent and received together over windows
// of `lowSpeedTime`, one after the other; a window with fewer than
// `lowSpeedRate` bytes a second ends the call. Time that is not the
// transfer's own does not count: while the node thinks (the request is
// out, no byte of the answer has come; the stall limit bounds that), and
// while the transfer waits for the reader.
//
// Thread contract: a Pace belongs to the one transfer thread of its call.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_PACE_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_PACE_H_

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/rpc/jsonclient/internal/chunk_queue.h"
#include "corvane/rpc/jsonclient/jsonclient.h"

namespace corvane::jsonclient::internal {

// A limit as the failure messages show it: "60s", "300ms".
inline std::string DurationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

class Pace {
 public:
  // The call starts now.
  explicit Pace(const CallLimits& limits) : limits_(limits), call_start_(Clock::now()) {}

  // The request starts to go out: the first window opens.
  void Open(Clock::time_point now) {
    if (open_) return;
    open_ = true;
    window_start_ = now;
    window_bytes_ = bytes_;
  }
  void Sent(uint64_t n) { bytes_ += n; }
  // The whole request is out: until the answer's first byte, time stands.
  void RequestSent(Clock::time_point now) {
    if (!answered_ && !thinking_) {
      thinking_ = true;
      thinking_since_ = now;
    }
  }
  void Received(uint64_t n, Clock::time_point now) {
    bytes_ += n;
    if (n > 0 && !answered_) {
      answered_ = true;
      if (thinking_) window_start_ += now - thinking_since_;
      thinking_ = false;
    }
  }
  // The transfer waited `d` for the reader.
  void Paused(Clock::duration d) { window_start_ += d; }

  // The failure line when a rule has struck by `now`; otherwise nothing,
  // and `*wait` is cut to the time until the next check is due.
  std::optional<std::string> Check(Clock::time_point now, std::chrono::milliseconds* wait) {
    if (limits_.total.count() > 0) {
      const Clock::time_point end = call_start_ + limits_.total;
      if (now >= end)
        return fmt::format("the call took longer than {}", DurationText(limits_.total));
      *wait = std::min(*wait, Until(end, now));
    }
    if (open_ && !thinking_ && limits_.lowSpeedRate > 0 && limits_.lowSpeedTime.count() > 0) {
      Clock::time_point end = window_start_ + limits_.lowSpeedTime;
      if (now >= end) {
        const uint64_t need =
            limits_.lowSpeedRate * static_cast<uint64_t>(limits_.lowSpeedTime.count()) / 1000;
        if (bytes_ - window_bytes_ < need) {
          return fmt::format("less than {} bytes a second sent or received over {}",
                             limits_.lowSpeedRate, DurationText(limits_.lowSpeedTime));
        }
        window_start_ = now;
        window_bytes_ = bytes_;
        end = now + limits_.lowSpeedTime;
      }
      *wait = std::min(*wait, Until(end, now));
    }
    return std::nullopt;
  }

 private:
  static std::chrono::milliseconds Until(Clock::time_point end, Clock::time_point now) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - now),
                    std::chrono::milliseconds(1));
  }

  const CallLimits limits_;
  const Clock::time_point call_start_;
  uint64_t bytes_ = 0;
  bool open_ = false;
  bool answered_ = false;
  bool thinking_ = false;
  Clock::time_point thinking_since_;
  Clock::time_point window_start_;
  uint64_t window_bytes_ = 0;
};

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_PACE_H_
