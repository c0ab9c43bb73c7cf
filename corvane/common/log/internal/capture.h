// For tests: routes the root logger's tree into memory, in the key=value
// format, and restores the standard-output handler at the end of the scope.
//
// Thread contract: make and drop a CaptureRoot where no other thread logs
// (it swaps the tree's handler); while it lives, any thread may log through
// the root and Lines may be read beside them.
#ifndef CORVANE_COMMON_LOG_INTERNAL_CAPTURE_H_
#define CORVANE_COMMON_LOG_INTERNAL_CAPTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "corvane/common/log/log.h"
#include "corvane/common/thread_annotations.h"

namespace corvane::log::internal {

class CaptureRoot {
 public:
  CaptureRoot() : writer_(std::make_shared<LineWriter>()) {
    Root().SetHandler(StreamHandler(writer_, LogfmtFormat()));
  }
  ~CaptureRoot() { Root().SetHandler(StdoutHandler()); }
  CaptureRoot(const CaptureRoot&) = delete;
  CaptureRoot& operator=(const CaptureRoot&) = delete;

  // The lines written so far, each without its leading time pair.
  std::vector<std::string> Lines() const {
    MutexLock lock(&writer_->mu);
    std::vector<std::string> out;
    for (const auto& l : writer_->lines) out.push_back(l.substr(l.find(' ') + 1));
    return out;
  }

 private:
  struct LineWriter final : Writer {
    [[nodiscard]] corvane::Status Write(std::string_view bytes) override {
      MutexLock lock(&mu);
      lines.emplace_back(bytes);
      return {};
    }
    Mutex mu;
    std::vector<std::string> lines GUARDED_BY(mu);
  };
  std::shared_ptr<LineWriter> writer_;
};

}  // namespace corvane::log::internal

#endif  // CORVANE_COMMON_LOG_INTERNAL_CAPTURE_H_
