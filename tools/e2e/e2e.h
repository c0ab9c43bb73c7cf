// Shared pieces of the end-to-end tests: temporary directories and the
// stand-in node, started on a free port of 127.0.0.1.
//
// Thread contract: a TempDir or Node belongs to the test that made it, on
// its thread.
#ifndef CORVANE_TOOLS_E2E_E2E_H_
#define CORVANE_TOOLS_E2E_E2E_H_

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/e2e/subprocess.h"

namespace corvane::e2e {

namespace fs = std::filesystem;

inline const std::string kNode = MINER_NODE;
inline const std::string kExamples = EXAMPLES_DIR;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "corvane-e2e-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
};

// miner-node on a port of its own choosing; stopped by its pid at the end.
class Node {
 public:
  explicit Node(std::vector<std::string> args) {
    args.insert(args.begin(), {kNode, "--listen", "127.0.0.1:0"});
    child_ = std::make_unique<Child>(args);
    std::string line = child_->ReadLine();
    std::string_view prefix = "listening on ";
    if (line.starts_with(prefix)) url_ = line.substr(prefix.size());
  }
  ~Node() {
    if (child_->pid() > 0) {
      EXPECT_EQ(child_->Stop(), 0) << "miner-node did not stop cleanly";
    }
  }

  bool ok() const { return !url_.empty(); }
  const std::string& url() const { return url_; }  // scheme://127.0.0.1:port
  int port() const { return std::stoi(url_.substr(url_.rfind(':') + 1)); }
  int Stop(int signal = SIGTERM) { return child_->Stop(signal); }

 private:
  std::unique_ptr<Child> child_;
  std::string url_;
};

}  // namespace corvane::e2e

#endif  // CORVANE_TOOLS_E2E_E2E_H_
