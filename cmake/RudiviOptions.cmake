# Compiler warnings, sanitizers and the helpers every subsystem's CMakeLists uses.

option(RUDIVI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
# The fuzz build is a second build tree configured with clang and
# RUDIVI_FUZZ_BUILD=ON: it builds only the libFuzzer targets (target
# rudivi_fuzzers) and registers only them with CTest. The main build uses g++.
option(RUDIVI_FUZZ_BUILD "Configure the libFuzzer build (clang) instead of the main build" OFF)
# A Release tree proves that the programs build without the sanitizers and is
# the one the run command runs; its tests are not run, so by default its test
# binaries are left out of `all` (and out of CTest). They stay targets, to be
# built by name, and RUDIVI_TESTS=ON brings them back.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  option(RUDIVI_TESTS "Build the test binaries with the tree and register them with CTest" OFF)
else()
  option(RUDIVI_TESTS "Build the test binaries with the tree and register them with CTest" ON)
endif()

# Unity build: each target's sources compile in batches of
# RUDIVI_UNITY_BATCH files, one compile per batch, so the headers they share
# are parsed once a batch rather than once a file (docs/performance.md has the
# figures). The files of a batch share one translation unit: names in their
# anonymous namespaces and static functions must differ across a target's
# files. A file that cannot share one (it includes Xlib, whose macros None,
# Bool, Status and the like break the files after it) is left out with
# rudivi_unity_alone. RUDIVI_UNITY_BUILD=OFF compiles file by file.
option(RUDIVI_UNITY_BUILD "Compile each target's sources in batches (CMake's unity build)" ON)
set(RUDIVI_UNITY_BATCH 16 CACHE STRING "Source files a unity batch holds")
if(RUDIVI_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${RUDIVI_UNITY_BATCH})
else()
  set(CMAKE_UNITY_BUILD OFF)
endif()

# rudivi_unity_alone(file...): these files of the current folder compile on
# their own, outside the unity batches.
function(rudivi_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

set(RUDIVI_WARNINGS -Wall -Wextra -Wpedantic)
if(RUDIVI_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ warns of a class whose base comes from an anonymous namespace of an
  # included file (meant for headers); in a unity batch every file is an
  # included one, and a test's fixture in its file's anonymous namespace is
  # the usual case.
  list(APPEND RUDIVI_WARNINGS -Wno-subobject-linkage)
endif()
set(RUDIVI_SANITIZER_FLAGS)
if(RUDIVI_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(RUDIVI_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${RUDIVI_SANITIZER_FLAGS})
  add_link_options(${RUDIVI_SANITIZER_FLAGS})
  # GCC 12's leak checker takes the bounds of a thread-local block that glibc
  # allocates for a library loaded at run time from the 16 bytes before it
  # whenever the block starts 16 bytes past a page (glibc 2.19's layout); on
  # this glibc those are heap bytes, and the check at exit crashes on the bogus
  # range ("Tracer caught signal 11"). Where a block lands depends on the
  # process's allocations, so any change of code can bring it out. The
  # libraries with thread-locals that Qt's plugins (JPEG, CUPS, xcb) and
  # OpenCV load at run time are loaded at start instead: their thread-locals
  # are then in the static block, which the checker reads right.
  set(rudivi_tls_libraries)
  foreach(library libjpeg.so.62 libgnutls.so.30 libp11-kit.so.0 libuuid.so.1 libOpenCL.so.1)
    string(MAKE_C_IDENTIFIER "RUDIVI_TLS_${library}" variable)
    find_library(${variable} NAMES ${library})
    if(${variable})
      list(APPEND rudivi_tls_libraries ${${variable}})
    endif()
  endforeach()
  if(rudivi_tls_libraries)
    add_link_options(LINKER:--push-state,--no-as-needed ${rudivi_tls_libraries} LINKER:--pop-state)
  endif()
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

# rudivi_test(name SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT ...]): a
# GoogleTest binary whose tests are registered one by one with CTest. Every
# test binary links the project's test main, which refuses to run outside a
# private network namespace.
function(rudivi_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(RUDIVI_FUZZ_BUILD)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  rudivi_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} rudivi_test_main GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(NOT RUDIVI_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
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

# rudivi_subsystem(LIB libname [PROGRAM name] [PARTS ...] [DEPS ...] [APP_DEPS ...] [TEST_DEPS ...])
# The layout every subsystem folder follows:
#   *.cpp             the logic library `libname` (no widget headers)
#   PARTS/*.cpp       subfolders whose sources join that same library
#   app/*.cpp         the program `name` (main and forms), in build/bin
#   tests/*_test.cpp  one GoogleTest binary `libname_tests`
#   fuzz/*_fuzz.cpp   one libFuzzer target each
# Files are found by glob, so adding one needs no edit here.
function(rudivi_subsystem)
  cmake_parse_arguments(S "" "LIB;PROGRAM;TEST_LABELS" "PARTS;DEPS;APP_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB lib_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(part IN LISTS S_PARTS)
    file(GLOB part_sources CONFIGURE_DEPENDS ${dir}/${part}/*.cpp)
    list(APPEND lib_sources ${part_sources})
  endforeach()
  if(lib_sources)
    add_library(${S_LIB} STATIC ${lib_sources})
  else()
    add_library(${S_LIB} INTERFACE)
  endif()
  if(lib_sources)
    rudivi_warnings(${S_LIB})
    target_include_directories(${S_LIB} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${S_LIB} PUBLIC ${S_DEPS})
  else()
    target_include_directories(${S_LIB} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${S_LIB} INTERFACE ${S_DEPS})
  endif()

  file(GLOB app_sources CONFIGURE_DEPENDS ${dir}/app/*.cpp)
  if(S_PROGRAM AND app_sources)
    add_executable(${S_PROGRAM} ${app_sources})
    rudivi_warnings(${S_PROGRAM})
    target_link_libraries(${S_PROGRAM} PRIVATE ${S_LIB} ${S_APP_DEPS})
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
  if(test_sources)
    rudivi_test(${S_LIB}_tests SOURCES ${test_sources} LIBS ${S_LIB} ${S_TEST_DEPS} LABELS ${S_TEST_LABELS})
  endif()

  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
  foreach(src IN LISTS fuzz_sources)
    get_filename_component(fname ${src} NAME_WE)
    rudivi_fuzzer(${fname} SOURCES ${src} LIBS ${S_LIB})
  endforeach()
endfunction()
