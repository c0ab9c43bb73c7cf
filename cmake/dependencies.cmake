# Every dependency comes from a Debian package (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# libcurl's headers only: the JSON-RPC transport loads the library when it
# makes its first request (corvane/rpc/jsonclient/internal/curl_api.h), by
# its soname, and needs the version that brought the last option it sets
# (CURLOPT_PROTOCOLS_STR).
find_package(CURL REQUIRED)
set(CORVANE_CURL_SONAME libcurl.so.4)
set(CORVANE_CURL_MIN_VERSION 7.85.0)
find_package(Protobuf REQUIRED)
# protoc runs through a filter that drops the notes listed in
# cmake/protoc_notes.txt (imports that the schema keeps although nothing in
# the importing file uses them); every other line of its output, and its
# status, pass through, so the build stays free of warnings and a new one
# shows.
configure_file(cmake/protoc_filter.sh.in "${PROJECT_BINARY_DIR}/protoc_filter.sh" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set_target_properties(protobuf::protoc PROPERTIES IMPORTED_LOCATION "${PROJECT_BINARY_DIR}/protoc_filter.sh")
find_package(fmt CONFIG REQUIRED)
find_package(tl-expected CONFIG REQUIRED)
find_package(simdjson CONFIG REQUIRED)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
# gRPC for corvane-cli's node commands and the stand-in chain node
# (libgrpc++-dev; the service stub from protobuf-compiler-grpc's plugin).
find_package(gRPC CONFIG REQUIRED)
if(CORVANE_TESTS OR CORVANE_BENCH OR CORVANE_FUZZ)
  # An independent Ed25519 implementation: test and fuzz oracle, benchmark peer.
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
if(CORVANE_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(CORVANE_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()

# Static archives for the tool. A dependency whose -dev package also ships a
# static archive (so the same version as the headers) gets an alternative
# target corvane_static_<name> that links that archive. corvane_library
# (cmake/corvane.cmake) links the alternative into executables made with
# corvane_static_executable and the shared library everywhere else, the
# installed package included: the tool then starts without loading them.
# Tests and benchmarks keep the shared libraries, and so does any program
# that also loads a shared OpenSSL (cpp-httplib's), since one process must
# not mix a library's static copy with its shared one.
option(CORVANE_STATIC_DEPS "Link the tool with the static archives of its dependencies" ON)

# corvane_static_alternative(SHARED_TARGET NAME ARCHIVE_FILE_NAME LIBRARY [EXTRA...]):
# the archive is looked for beside LIBRARY, the shared library's file.
function(corvane_static_alternative shared name archive library)
  if(NOT CORVANE_STATIC_DEPS)
    return()
  endif()
  list(GET library 0 library)
  get_filename_component(dir "${library}" DIRECTORY)
  find_file(CORVANE_ARCHIVE_${name} ${archive} HINTS "${dir}" NO_DEFAULT_PATH)
  if(NOT CORVANE_ARCHIVE_${name})
    message(STATUS "No ${archive} beside ${library}: the tool links the shared library")
    return()
  endif()
  add_library(corvane_static_${name} INTERFACE)
  get_target_property(includes ${shared} INTERFACE_INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(corvane_static_${name} SYSTEM INTERFACE ${includes})
  endif()
  target_link_libraries(corvane_static_${name} INTERFACE "${CORVANE_ARCHIVE_${name}}" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CORVANE_STATIC_ARCHIVES ${archive})
  set_property(GLOBAL PROPERTY CORVANE_STATIC_OF_${shared} corvane_static_${name})
endfunction()

corvane_static_alternative(OpenSSL::Crypto crypto libcrypto.a "${OPENSSL_CRYPTO_LIBRARY}"
  ${CMAKE_DL_LIBS} Threads::Threads)
corvane_static_alternative(protobuf::libprotobuf protobuf libprotobuf.a "${Protobuf_LIBRARY_RELEASE};${Protobuf_LIBRARY}"
  Threads::Threads)
corvane_static_alternative(PkgConfig::SECP256K1 secp256k1 libsecp256k1.a "${SECP256K1_LINK_LIBRARIES}")
corvane_static_alternative(PkgConfig::UTF8PROC utf8proc libutf8proc.a "${UTF8PROC_LINK_LIBRARIES}")
