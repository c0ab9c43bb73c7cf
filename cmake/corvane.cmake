# Helpers that every package's CMakeLists.txt uses.
#
#   corvane_library(NAME SOURCES a.cc b.cc DEPS other_lib)
#   corvane_test(NAME SOURCES a_test.cc DEPS lib [NO_STARTUP] [LABELS threads])
#   corvane_bench(NAME SOURCES a_bench.cc DEPS lib)
#   corvane_fuzz(NAME_fuzz DEPS lib [SOURCES ...])
#   corvane_export(TARGET)
#   corvane_static_executable(TARGET)

# A library under corvane/ is a package of the library: it is installed and
# exported as corvane::<name without the corvane_ prefix> (cmake/install.cmake).
set(CORVANE_LIBRARY_ROOT "${PROJECT_SOURCE_DIR}/corvane")

function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  corvane_link_deps(${name} PUBLIC ${ARG_DEPS})
  corvane_link_deps(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  cmake_path(IS_PREFIX CORVANE_LIBRARY_ROOT "${CMAKE_CURRENT_SOURCE_DIR}" in_library)
  if(in_library)
    corvane_export(${name})
  endif()
endfunction()

# target_link_libraries(TARGET SCOPE DEPS...), where a dependency with a
# static alternative (cmake/dependencies.cmake) is linked as that archive by
# the executables made with corvane_static_executable and as the shared
# library by everything else. The installed package names the shared one.
function(corvane_link_deps target scope)
  set(deps "")
  foreach(dep IN LISTS ARGN)
    get_property(static GLOBAL PROPERTY CORVANE_STATIC_OF_${dep})
    if(static)
      list(APPEND deps
        "$<BUILD_INTERFACE:$<IF:$<BOOL:$<TARGET_PROPERTY:CORVANE_STATIC_DEPS>>,${static},${dep}>>"
        "$<INSTALL_INTERFACE:${dep}>")
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${target} ${scope} ${deps})
endfunction()

# An executable that links the static archives of its dependencies, keeps
# their symbols to itself (a library loaded later, such as libcurl's OpenSSL,
# must not bind to the tool's copy) and names only the shared libraries it
# uses.
function(corvane_static_executable name)
  set_target_properties(${name} PROPERTIES CORVANE_STATIC_DEPS ON)
  get_property(archives GLOBAL PROPERTY CORVANE_STATIC_ARCHIVES)
  if(archives)
    list(JOIN archives ":" archives)
    target_link_options(${name} PRIVATE "LINKER:--exclude-libs,${archives}")
  endif()
  target_link_options(${name} PRIVATE "LINKER:--as-needed")
endfunction()

# Marks a target for installation and export as corvane::<name>.
function(corvane_export name)
  string(REGEX REPLACE "^corvane_" "" export_name "${name}")
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
  set_property(GLOBAL APPEND PROPERTY CORVANE_EXPORTED_TARGETS ${name})
endfunction()

# A test binary. Unless NO_STARTUP is given, its main runs the library's
# start-up first, as every tool of the library does. SIMD_LEVELS runs its
# tests once more for each narrower vector level of the scanners
# (corvane/common/internal/simd_level.h), as <test>/simd=<level>; a level
# the processor lacks runs as the widest it has.
function(corvane_test name)
  cmake_parse_arguments(ARG "NO_STARTUP;SIMD_LEVELS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NO_STARTUP)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvane_test_main)
  endif()
  # gtest_discover_tests passes each property one value: a list of labels
  # would be cut at its semicolons into keys and values of their own. Each
  # label goes as a LABELS pair of its own instead, and ctest adds them up.
  set(label_properties "")
  foreach(label IN LISTS ARG_LABELS)
    list(APPEND label_properties LABELS ${label})
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${label_properties}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SIMD_LEVELS)
    if(ARG_NO_STARTUP)
      message(FATAL_ERROR "corvane_test: SIMD_LEVELS needs the library's test main")
    endif()
    # The widest level is the run above.
    foreach(level scalar sse2)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX "/simd=${level}"
        PROPERTIES ${label_properties} LABELS simd ENVIRONMENT "CORVANE_TEST_SIMD_LEVEL=${level}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endforeach()
  endif()
  # Tests of code that runs threads (LABELS threads) are built together by
  # the target corvane_threads_tests, for the ThreadSanitizer run.
  if("threads" IN_LIST ARG_LABELS)
    if(NOT TARGET corvane_threads_tests)
      add_custom_target(corvane_threads_tests)
    endif()
    add_dependencies(corvane_threads_tests ${name})
  endif()
endfunction()

# A constant-time check: a program that marks secrets as undefined memory,
# run under valgrind's memcheck, which then reports any branch or table
# index that depends on them. Not with the sanitizers, which valgrind
# cannot run beside.
#   corvane_ct_check(NAME TEST TestName SOURCES a.cc DEPS lib)
function(corvane_ct_check name)
  cmake_parse_arguments(ARG "" "TEST" "SOURCES;DEPS" ${ARGN})
  # VALGRIND is found, or its absence refused in CI, by the top-level
  # CMakeLists.txt.
  if(VALGRIND AND NOT CORVANE_SANITIZE AND NOT CORVANE_TSAN)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    add_test(NAME ${ARG_TEST}
      COMMAND ${VALGRIND} --quiet --error-exitcode=1 $<TARGET_FILE:${name}>)
  endif()
endfunction()

function(corvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# A libFuzzer target (clang, -DCORVANE_FUZZ=ON) from NAME.cc, or from SOURCES
# when given. The name ends in "_fuzz"; scripts/fuzz.sh runs every target so
# made, seeded from fuzz/corpus/<NAME without "_fuzz"> when that exists.
function(corvane_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT name MATCHES "_fuzz$")
    message(FATAL_ERROR "corvane_fuzz: ${name} does not end in _fuzz")
  endif()
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${name}.cc)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  get_property(listed GLOBAL PROPERTY CORVANE_FUZZ_TARGETS)
  if(NOT listed)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL corvane_write_fuzz_list)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_FUZZ_TARGETS ${name})
endfunction()

# Writes BUILD/fuzz/targets.txt, the paths of every fuzz target, one a line,
# once the whole project is configured; scripts/fuzz.sh reads it.
function(corvane_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY CORVANE_FUZZ_TARGETS)
  set(text "")
  foreach(target IN LISTS targets)
    string(APPEND text "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz/targets.txt CONTENT "${text}")
endfunction()
