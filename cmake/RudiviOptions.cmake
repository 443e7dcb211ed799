# Compiler warnings, sanitizers and the helpers every subsystem's CMakeLists uses.

option(RUDIVI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
# The fuzz build is a second build tree configured with clang and
# RUDIVI_FUZZ_BUILD=ON: it builds only the libFuzzer targets (target
# rudivi_fuzzers) and registers only them with CTest. The main build uses g++.
option(RUDIVI_FUZZ_BUILD "Configure the libFuzzer build (clang) instead of the main build" OFF)

set(RUDIVI_WARNINGS -Wall -Wextra -Wpedantic)
set(RUDIVI_SANITIZER_FLAGS)
if(RUDIVI_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(RUDIVI_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${RUDIVI_SANITIZER_FLAGS})
  add_link_options(${RUDIVI_SANITIZER_FLAGS})
endif()

if(RUDIVI_FUZZ_BUILD)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(rudivi_fuzzers)
endif()

# rudivi_warnings(target): our own code compiles without warnings.
function(rudivi_warnings target)
  target_compile_options(${target} PRIVATE ${RUDIVI_WARNINGS})
endfunction()

# rudivi_test(name SOURCES ... LIBS ... [LABELS ...]): a GoogleTest binary whose
# tests are registered one by one with CTest. Every test binary links the
# project's test main, which refuses to run outside a private network namespace.
function(rudivi_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(RUDIVI_FUZZ_BUILD)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  rudivi_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} rudivi_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Each test case runs in a fresh network namespace of its own, so that tests
  # binding the system's fixed ports (33000, 32999, 33100+n) can run in parallel
  # and none can reach a real interface.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/testing/netns/isolated.sh)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# rudivi_fuzzer(name SOURCES ... LIBS ... [SECONDS n]): a libFuzzer target that the
# test suite runs for a bounded time (label "fuzz").
function(rudivi_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT RUDIVI_FUZZ_BUILD)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  add_executable(${name} ${F_SOURCES})
  rudivi_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
  add_dependencies(rudivi_fuzzers ${name})
endfunction()
