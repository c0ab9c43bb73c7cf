#include "tools/corvane-cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "corvane/common/hex.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::cli {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> ReadInput(const std::string& path) {
  if (path.empty() || path == "-") {
    std::ostringstream all;
    all << std::cin.rdbuf();
    if (std::cin.bad()) return Fail("read standard input: " + std::string(std::strerror(errno)));
    return std::move(all).str();
  }
  // One read of the file's size (and on until the end, should it grow or
  // not say its size), not a character at a time.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Room for the whole file and one byte more, so the read that finds its
  // end needs no growth.
  std::string data(sized ? static_cast<size_t>(st.st_size) + 1 : 65536, '\0');
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return Fail("read " + path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

Result<InputForm> DecodeMessage(std::string_view data, google::protobuf::Message* msg) {
  msg->Clear();
  const std::string& type = msg->GetDescriptor()->full_name();
  if (data.empty()) return Fail("empty input: want a " + type);
  const std::string_view text = Trim(data);
  if (text.starts_with('{')) {
    if (auto st = jsonpb::JSONToPB(text, msg); !st) {
      msg->Clear();
      return Fail("input is not a " + type + " in JSON: " + st.error().message());
    }
    return InputForm::kJson;
  }
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  // An encoding rarely starts with a digit, so it costs no buffer here.
  if (!digits.empty() && digits.size() % 2 == 0 &&
      std::isxdigit(static_cast<unsigned char>(digits.front()))) {
    // One pass decodes the digits and finds whether all of them are; if not,
    // the input is read below as the bytes themselves.
    std::string bytes(digits.size() / 2, '\0');
    if (DecodeHexDigits(digits, bytes.data())) {
      if (!msg->ParseFromString(bytes)) {
        msg->Clear();
        return Fail("hex input is not an encoded " + type);
      }
      return InputForm::kHex;
    }
  }
  if (data.size() > static_cast<size_t>(INT32_MAX) ||
      !msg->ParseFromArray(data.data(), static_cast<int>(data.size()))) {
    msg->Clear();
    if (text.empty()) return Fail("empty input: want a " + type);
    return Fail("input is neither hex text, JSON nor an encoded " + type);
  }
  return InputForm::kBinary;
}

}  // namespace corvane::cli
