# What the Windows build takes in place of the Linux packages: GoogleTest
# built from Debian's source package, nlohmann-json's headers alone, and Wine
# to run what it builds. Linux-only units and tests are left out where they
# are added (if(NOT WIN32)).
set(HESTORA_OS win32)

set(HESTORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${HESTORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Only nlohmann's folder: the rest of the Linux include tree must stay out.
find_path(HESTORA_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${nlohmann_include})
file(CREATE_LINK ${HESTORA_NLOHMANN_JSON_DIR}/nlohmann ${nlohmann_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${nlohmann_include})

# Windows programs read UTF-8 from the wide-character calls of the platform
# layer; the Unicode forms of the system's calls are the default.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Tests and programs run under Wine; mvklog.dll is found in its build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run ${CMAKE_BINARY_DIR}/mvklog)
# Listing a test program's tests needs Wine: done when ctest runs, not when
# the tree is built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# A program's first start under Wine may wait for the Wine server and the
# prefix; listing its tests gets the time that needs.
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} ${ARGN} DISCOVERY_TIMEOUT 120)
endfunction()
