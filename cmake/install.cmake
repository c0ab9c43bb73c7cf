# What `cmake --install` puts under the prefix (GNU layout):
#
#   bin/                       miner-report, miner-node                 (tool)
#   share/man/man1/            their manual pages                       (tool)
#   bin/                       corvane-cli, chain-node                  (cli)
#   lib/corvane-cli/           corvane-cli's gRPC module                (cli)
#   share/man/man1/            corvane-cli's manual page                (cli)
#   share/doc/miner-report/    the example address list and node data   (tool)
#   include/corvane/...        the public headers of every package      (dev)
#   include/corvane/version.h  the version
#   include/proto/*.pb.h       the generated schema headers
#   share/corvane/proto/       the schema files
#   lib/libcorvane_*.a         one static library per package
#   lib/cmake/corvane/         the CMake package (corvane::<package>)
#   lib/pkgconfig/corvane.pc   the same for builds without CMake
#
# The component names (tool, cli, dev) are the three Debian packages of
# cmake/package.cmake.
include(CMakePackageConfigHelpers)

set(CORVANE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/corvane")

# The tools.
install(TARGETS miner-report miner-node RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# corvane-cli finds its module at this place relative to its own
# (tools/corvane-cli/CMakeLists.txt).
install(TARGETS corvane-cli chain-node RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS corvane_cli_grpc LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvane-cli COMPONENT cli)
# Manual pages, with the version filled in, compressed as Debian keeps them,
# each installed with the component of its program.
set(CORVANE_MAN_tool miner-report.1 miner-node.1)
set(CORVANE_MAN_cli corvane-cli.1)
foreach(component tool cli)
  foreach(page IN LISTS CORVANE_MAN_${component})
    set(man "${PROJECT_BINARY_DIR}/man/${page}")
    configure_file(docs/man/${page} "${man}" @ONLY)
    add_custom_command(OUTPUT "${man}.gz" COMMAND gzip -9n -c "${man}" > "${man}.gz"
      DEPENDS "${man}" VERBATIM)
    install(FILES "${man}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    list(APPEND CORVANE_MAN_SOURCES "${man}")
    list(APPEND CORVANE_MAN_PAGES "${man}.gz")
  endforeach()
endforeach()
add_custom_target(corvane_man_pages ALL DEPENDS ${CORVANE_MAN_PAGES})
find_program(GROFF groff)
if(CORVANE_TESTS AND GROFF)
  # groff's warnings (bad requests, unknown macros, ...) fail the test.
  add_test(NAME ManPagesFormat COMMAND sh -c
    "out=$(\"$0\" -man -Tutf8 -ww -z \"$@\" 2>&1) && [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
    ${GROFF} ${CORVANE_MAN_SOURCES})
endif()
install(FILES examples/addresses.txt examples/node-data.json
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/miner-report/examples COMPONENT tool)

# Public headers: every header of the library's packages, found when
# installing, except internal/ folders, *_internal.h files and the test
# helpers (testing/, testdata/, *_test.h, *_test_*.h).
install(DIRECTORY corvane/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane COMPONENT dev
  FILES_MATCHING PATTERN "*.h"
  PATTERN "*_internal.h" EXCLUDE
  PATTERN "*_test.h" EXCLUDE
  PATTERN "*_test_*.h" EXCLUDE
  PATTERN "internal" EXCLUDE
  PATTERN "testing" EXCLUDE
  PATTERN "testdata" EXCLUDE)
install(FILES "${PROJECT_BINARY_DIR}/corvane/version.h"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane COMPONENT dev)
install(DIRECTORY "${PROJECT_BINARY_DIR}/proto/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/proto
  COMPONENT dev FILES_MATCHING PATTERN "*.pb.h" PATTERN "CMakeFiles" EXCLUDE)
install(DIRECTORY proto/ DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane/proto COMPONENT dev
  FILES_MATCHING PATTERN "*.proto")

# Libraries and the CMake package. corvane::corvane links every package.
get_property(CORVANE_EXPORTED_TARGETS GLOBAL PROPERTY CORVANE_EXPORTED_TARGETS)
add_library(corvane_all INTERFACE)
target_link_libraries(corvane_all INTERFACE ${CORVANE_EXPORTED_TARGETS})
set_target_properties(corvane_all PROPERTIES EXPORT_NAME corvane)
install(TARGETS ${CORVANE_EXPORTED_TARGETS} corvane_all EXPORT corvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The schema archive comes in whole through corvane::proto only, which
# names the file (proto/CMakeLists.txt).
install(TARGETS corvane_proto_classes ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT corvaneTargets NAMESPACE corvane:: DESTINATION ${CORVANE_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/corvaneConfig.cmake.in
  "${PROJECT_BINARY_DIR}/corvaneConfig.cmake" INSTALL_DESTINATION ${CORVANE_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/corvaneConfig.cmake" "${PROJECT_BINARY_DIR}/corvaneConfigVersion.cmake"
  DESTINATION ${CORVANE_CMAKE_DIR} COMPONENT dev)

# The pkg-config file. The archives are static, so Libs names each one,
# every package before the packages it uses; the schema archive is linked
# whole (see proto/CMakeLists.txt).
function(corvane_link_order target out_var)
  get_property(done GLOBAL PROPERTY CORVANE_LINK_ORDER_SEEN)
  if(target IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_LINK_ORDER_SEEN ${target})
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    if(dep IN_LIST CORVANE_EXPORTED_TARGETS AND NOT dep STREQUAL "corvane_proto")
      corvane_link_order(${dep} unused)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVANE_LINK_ORDER ${target})
endfunction()
foreach(target IN LISTS CORVANE_EXPORTED_TARGETS)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    corvane_link_order(${target} unused)
  endif()
endforeach()
get_property(order GLOBAL PROPERTY CORVANE_LINK_ORDER)
list(REVERSE order)
set(CORVANE_PC_LIBS "")
foreach(target IN LISTS order)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(APPEND CORVANE_PC_LIBS " -l${name}")
endforeach()
string(APPEND CORVANE_PC_LIBS " -Wl,--whole-archive -lcorvane_proto -Wl,--no-whole-archive")
if(CMAKE_DL_LIBS)
  string(APPEND CORVANE_PC_LIBS " -l${CMAKE_DL_LIBS}")
endif()
string(APPEND CORVANE_PC_LIBS " -pthread")
# The prefix is found from the file's own place, so the tree can be moved.
file(RELATIVE_PATH CORVANE_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" CORVANE_PC_UP "${CORVANE_PC_UP}")
configure_file(cmake/corvane.pc.in "${PROJECT_BINARY_DIR}/corvane.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/corvane.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)
