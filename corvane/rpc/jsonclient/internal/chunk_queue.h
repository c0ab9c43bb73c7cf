// The hand-over of an answer's body from the thread that receives it to
// the thread that decodes it: a bounded queue of reused buffers.
//
// Thread contract: one transfer thread calls the transfer side (Push,
// Space, Filled, Flush, Finish, cut_short); one reading thread calls the
// reading side (Next, CallFailed, Cut, Drain).
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_CHUNK_QUEUE_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_CHUNK_QUEUE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/rpc/jsonclient/internal/stream_parser.h"

namespace corvane::jsonclient::internal {

using Clock = std::chrono::steady_clock;

// Chunks handed from the transfer thread to the reading thread. Bounded, so
// a fast server never fills memory ahead of the reader; buffers are reused.
class ChunkQueue final : public ChunkSource {
 public:
  static constexpr size_t kMaxQueued = 16;

  // Pieces are gathered up to this size, or for as long as the socket has
  // more, before they are handed over, so the two threads meet seldom.
  static constexpr size_t kBatch = 256 * 1024;

  // `wake` rouses the transfer thread when the reader cuts it short.
  ChunkQueue(std::chrono::milliseconds after_failure, std::function<void()> wake)
      : after_failure_(after_failure), wake_(std::move(wake)) {}

  // Transfer side. False once the reader has cut the transfer short.
  bool Push(const char* data, size_t n) {
    if (cut_short_) return false;
    filling_.Append(data, n);
    if (filling_.size() >= kBatch) return Publish();
    return true;
  }
  // Room for at least `n` bytes to be received in place, or null once the
  // reader has cut the transfer short; Filled(k) hands the first k over.
  char* Space(size_t n) {
    if (cut_short_) return nullptr;
    return filling_.Reserve(n);
  }
  bool Filled(size_t n) {
    filling_.Commit(n);
    if (filling_.size() >= kBatch) return Publish();
    return !cut_short_;
  }
  void Flush() {
    if (filling_.size() > 0 && !cut_short_) Publish();
  }
  void Finish() {
    Flush();
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
    ready_.notify_one();
  }
  bool cut_short() const { return cut_short_; }

  // Reading side.
  bool Next(Chunk* chunk) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (has_current_) {
      free_.push_back(std::move(current_));
      has_current_ = false;
    }
    auto ready = [&] { return !queued_.empty() || finished_; };
    if (deadline_) {
      // Past the deadline only what a finished transfer left is handed out.
      if (!ready_.wait_until(lock, *deadline_, ready) ||
          (!finished_ && Clock::now() >= *deadline_)) {
        return CutShort(lock);
      }
    } else {
      ready_.wait(lock, ready);
    }
    if (queued_.empty()) return false;
    current_ = std::move(queued_.front());
    queued_.pop_front();
    has_current_ = true;
    space_.notify_one();
    *chunk = current_.chunk();
    return true;
  }
  void CallFailed() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!deadline_) deadline_ = Clock::now() + after_failure_;
  }
  bool Cut() const override { return cut_; }

  // Reads and drops the rest of the body, for a bounded time.
  void Drain() {
    CallFailed();
    Chunk ignored;
    while (Next(&ignored)) {
    }
  }

 private:
  // Hands the filled buffer over (waiting while the queue is full) and
  // takes a free one to fill next.
  bool Publish() {
    std::unique_lock<std::mutex> lock(mu_);
    space_.wait(lock, [&] { return queued_.size() < kMaxQueued || cut_short_; });
    if (cut_short_) return false;
    queued_.push_back(std::move(filling_));
    filling_ = ChunkBuffer();
    if (!free_.empty()) {
      filling_ = std::move(free_.back());
      free_.pop_back();
    }
    filling_.Clear();
    ready_.notify_one();
    return true;
  }

  bool CutShort(std::unique_lock<std::mutex>& lock) {
    cut_ = true;
    cut_short_ = true;
    space_.notify_all();
    lock.unlock();
    wake_();
    return false;
  }

  const std::chrono::milliseconds after_failure_;
  const std::function<void()> wake_;
  ChunkBuffer filling_;  // transfer thread only
  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<ChunkBuffer> queued_;
  std::vector<ChunkBuffer> free_;
  ChunkBuffer current_;
  bool has_current_ = false;
  bool finished_ = false;
  std::optional<Clock::time_point> deadline_;
  bool cut_ = false;                    // reading side
  std::atomic<bool> cut_short_{false};  // read by the transfer thread
};

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_CHUNK_QUEUE_H_
