# Precompiled headers: the standard library and Qt Core headers that most
# logic files include are compiled once per tree in a carrier target
# (rudivi_pch_qtcore) and reused by every target that links Qt but neither Qt
# Widgets nor GoogleTest (the logic libraries, the services, the tools).
# Measured on a cold Debug tree, CPU time per file: those files compile in
# about 0.82 of their time. Loading a header costs g++ 30 to 40 ms of CPU a
# megabyte (this one is 165 MB in the Debug tree), so the larger headers for
# the widget targets (Qt Widgets, 0.95) and the test binaries (GoogleTest on
# top, 1.00 and 1.05) cost as much as they saved, and those targets, like the
# dozen files without Qt, compile without one.
# RUDIVI_PCH=OFF shows whether every file includes what it uses.

if(RUDIVI_FUZZ_BUILD)
  # The fuzz targets compile with flags of their own (-fsanitize=fuzzer),
  # which clang's header check refuses.
  option(RUDIVI_PCH "Precompile the common standard and Qt Core headers" OFF)
else()
  option(RUDIVI_PCH "Precompile the common standard and Qt Core headers" ON)
endif()

set(RUDIVI_PCH_STD
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <functional> <map> <memory> <mutex> <optional> <string>
  <thread> <vector>)
set(RUDIVI_PCH_QTCORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject>
  <QString> <QStringList> <QTemporaryDir> <QTimer>)

# rudivi_pch_carrier(name HEADERS ... LIBS ...): a library of one empty file
# whose only job is to compile the header with the flags its LIBS bring.
function(rudivi_pch_carrier name)
  cmake_parse_arguments(C "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's carrier: no code.\n")
  # Built only for the targets that use it. Its warning flags are the
  # targets' own: -Wpedantic changes the predefined macros, and a header
  # compiled without it is refused.
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  rudivi_warnings(${name})
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  target_precompile_headers(${name} PRIVATE ${C_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# rudivi_linked(target out): every target that `target` links, directly or
# through the libraries it links.
function(rudivi_linked target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(alias ${item} ALIASED_TARGET)
    if(alias)
      list(APPEND todo ${alias})
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${item} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
    get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# rudivi_targets_below(dir out): the build targets made in dir and below.
function(rudivi_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    rudivi_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# rudivi_skip_empty_moc_file(target): loading the header costs a few seconds,
# more than an empty file takes to compile. The moc file of a target whose
# sources and their headers declare no Q_OBJECT, Q_GADGET or Q_NAMESPACE is
# empty, so it compiles without the header.
function(rudivi_skip_empty_moc_file target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      return()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    cmake_path(REPLACE_EXTENSION source LAST_ONLY .h OUTPUT_VARIABLE header)
    foreach(file IN ITEMS ${source} ${header})
      if(EXISTS ${file})
        file(STRINGS ${file} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declared)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(rudivi_use_precompiled_headers)
  if(NOT RUDIVI_PCH)
    return()
  endif()
  rudivi_pch_carrier(rudivi_pch_qtcore
    HEADERS ${RUDIVI_PCH_STD} ${RUDIVI_PCH_QTCORE}
    LIBS Qt6::Core)

  rudivi_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^rudivi_pch_")
      continue()
    endif()
    rudivi_linked(${target} linked)
    if(NOT "Qt6::Core" IN_LIST linked OR "Qt6::Widgets" IN_LIST linked OR "GTest::gtest" IN_LIST linked)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM rudivi_pch_qtcore)
    rudivi_skip_empty_moc_file(${target})
  endforeach()
endfunction()
