// bare-parse FILE...: reads each JSON file and walks every value with
// simdjson On Demand, numbers as numbers and strings unescaped, as the least
// work any reader of the answers must do. Prints the counts and the time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <simdjson.h>

namespace {

using namespace simdjson;

struct Counts {
  std::uint64_t values = 0;
  std::uint64_t string_bytes = 0;
  std::int64_t integer_sum = 0;  // wraps; printed so the walk is not optimised away
};

void Walk(ondemand::value value, Counts& c) {
  ++c.values;
  switch (value.type()) {
    case ondemand::json_type::object:
      for (auto field : value.get_object()) {
        std::string_view key = field.unescaped_key();
        c.string_bytes += key.size();
        Walk(field.value(), c);
      }
      break;
    case ondemand::json_type::array:
      for (auto element : value.get_array()) Walk(element.value(), c);
      break;
    case ondemand::json_type::number: {
      ondemand::number n = value.get_number();
      if (n.is_int64()) {
        c.integer_sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(c.integer_sum) +
                                                  static_cast<std::uint64_t>(n.get_int64()));
      }
      break;
    }
    case ondemand::json_type::string:
      c.string_bytes += std::string_view(value.get_string()).size();
      break;
    case ondemand::json_type::boolean: (void)bool(value.get_bool()); break;
    case ondemand::json_type::null: (void)value.is_null(); break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare-parse FILE...\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::uint64_t bytes = 0;
  Counts c;
  try {
    // One input buffer and one parser, sized for the largest file, serve all.
    std::size_t largest = 0;
    for (int i = 1; i < argc; ++i) {
      std::FILE* f = std::fopen(argv[i], "rb");
      if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0) throw simdjson_error(IO_ERROR);
      largest = std::max(largest, static_cast<std::size_t>(std::ftell(f)));
      std::fclose(f);
    }
    padded_string buffer(largest);
    ondemand::parser parser;
    if (parser.allocate(largest) != SUCCESS) throw simdjson_error(MEMALLOC);
    for (int i = 1; i < argc; ++i) {
      std::FILE* f = std::fopen(argv[i], "rb");
      if (f == nullptr) throw simdjson_error(IO_ERROR);
      std::size_t size = std::fread(buffer.data(), 1, largest, f);
      std::fclose(f);
      bytes += size;
      ondemand::document doc =
          parser.iterate(padded_string_view(buffer.data(), size, largest + SIMDJSON_PADDING));
      Walk(doc.get_value(), c);
    }
  } catch (const simdjson_error& e) {
    std::fprintf(stderr, "bare-parse: %s\n", e.what());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu bytes, %llu values, %llu string bytes, integer sum %lld, %.3f s, %.0f MB/s\n",
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(c.values),
              static_cast<unsigned long long>(c.string_bytes),
              static_cast<long long>(c.integer_sum), seconds, bytes / seconds / 1e6);
  return 0;
}
