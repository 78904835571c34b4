# Every test process runs on one processor of its own (CTest hands them out): a process whose
# threads ran on several processors had each unmapping of memory (the allocator's large blocks,
# the sanitizer's shadow) interrupt all of them to flush their address translations, which cost
# about a quarter of the suite's CPU time on an eight-processor machine. The server double's
# manager is left free: it serves every test.
set(FOLVAN_TEST_PINNED PROCESSOR_AFFINITY ON)

# folvan_add_tests(<target> SHARDS <n> [LABELS <labels>...] [ENVIRONMENT <vars>...] [FIXTURES <fixture>])
#
# Registers a GoogleTest program with CTest as <n> shards (<target>/1 .. <target>/<n>), each a
# process that runs its share of the cases (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX): starting a
# program with its libraries, Qt and a server world costs more than most cases, so a process per
# case spent most of the suite's time starting. -DFOLVAN_TEST_PER_CASE=ON registers one test per
# case instead, for `ctest -R <case>`.
function(folvan_add_tests target)
  cmake_parse_arguments(T "" "SHARDS;FIXTURES" "LABELS;ENVIRONMENT" ${ARGN})
  set(fixture_props "")
  if(T_FIXTURES)
    set(fixture_props FIXTURES_REQUIRED ${T_FIXTURES})
  endif()
  if(FOLVAN_TEST_PER_CASE OR T_SHARDS LESS 2)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}" LABELS "${T_LABELS}" TIMEOUT 600 ${fixture_props}
                 ${FOLVAN_TEST_PINNED})
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${target}/${number} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}/${number} PROPERTIES
      ENVIRONMENT "${T_ENVIRONMENT};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}"
      LABELS "${T_LABELS}" TIMEOUT 1800 ${fixture_props} ${FOLVAN_TEST_PINNED})
  endforeach()
endfunction()

# folvan_unity_batches(<target> <sources> <source root>)
#
# Compiles the target's sources in batches of FOLVAN_UNITY_BATCH (twelve), taken in path order:
# most of a source's compile time goes into parsing the same Qt, JSON and coroutine headers and
# instantiating the same templates, once per batch. Ten sources of two neighbouring folders took
# 34 s of CPU as one batch and 74 s as the eight batches that batching folder by folder made
# (most folders hold one to three sources). A source added shifts the later batches, which the
# compiler cache then misses once; a file-local name must not clash with one of its batch's
# neighbours'. CMake's own batches include
# every source by its absolute path, so a clone in another folder never met them in the compiler
# cache; these include them relative to the source root (an include path, which the cache rewrites
# relative to the build folder). A source that includes its own moc output compiles alone, as does
# one whose text has a line starting "// Compiled alone:" with its reason.
function(folvan_unity_batches target sources root)
  set(batch "")
  set(count 0)
  set(number 0)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} moc REGEX "^#include \".*\\.moc\"")
    if(moc)
      continue()
    endif()
    # A source that says so (its own language level or headers) compiles alone too.
    file(STRINGS ${source} alone REGEX "^// Compiled alone:")
    if(alone)
      continue()
    endif()
    file(RELATIVE_PATH relative ${root} ${source})
    set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL FOLVAN_UNITY_BATCH)
      file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${number}.cpp CONTENT "${batch}")
      target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${number}.cpp)
      math(EXPR number "${number} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${number}.cpp CONTENT "${batch}")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${number}.cpp)
  endif()
  # In a batch every source is the main file: file-local types inside coroutine frames and
  # logging categories would each warn, though nothing is shared between the batch's files.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# folvan_package(<name> [SHARED] [UNITY] [TEST_UNITY] [DEPS <targets>...] [PCH <headers>...]
#                [TEST_PCH <headers>...]
#                [TEST_MAIN plain|core|gui] [TEST_DEPS <targets>...] [NEEDS_DEVSERVER]
#                [TEST_SHARDS <n>])
#
# Sources are src/**/*.cpp, the public headers are in include/, the tests are
# tests/**/*.cpp built into <name>_tests and registered with CTest in TEST_SHARDS shards
# (2 unless said; see folvan_add_tests).
# UNITY: the library's sources compile in batches (see folvan_unity_batches) (their file-local names must not clash);
# TEST_UNITY: its tests too.
# NEEDS_DEVSERVER: the tests use worlds of the server double (testsupport's DevServerWorld);
# they link it and require the CTest fixture that runs the world manager.
function(folvan_package name)
  cmake_parse_arguments(P "SHARED;NEEDS_DEVSERVER;UNITY;TEST_UNITY" "TEST_MAIN;TEST_SHARDS" "DEPS;PCH;TEST_PCH;TEST_DEPS;TEST_LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.qrc)
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # A package that holds no code yet is a header-only target with the same links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${P_DEPS})
    set(P_PCH "")
  else()
    if(P_SHARED)
      add_library(${name} SHARED ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${P_DEPS})
    if(P_PCH)
      target_precompile_headers(${name} PRIVATE ${P_PCH})
    endif()
    if(FOLVAN_UNITY AND P_UNITY)
      folvan_unity_batches(${name} "${cpp_sources}" ${CMAKE_CURRENT_SOURCE_DIR}/src)
    endif()
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  # End-to-end tests (tests/e2e/) are a program of their own, made by the package that has them.
  list(FILTER tests EXCLUDE REGEX "/tests/e2e/")
  if(tests)
    if(NOT P_TEST_MAIN)
      set(P_TEST_MAIN plain)
    endif()
    add_executable(${name}_tests ${tests})
    target_compile_options(${name}_tests PRIVATE ${FOLVAN_TEST_COMPILE_OPTIONS})
    target_include_directories(${name}_tests PRIVATE
      ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_tests PRIVATE ${name} folvan_test_${P_TEST_MAIN} ${P_TEST_DEPS})
    set(fixture "")
    if(P_NEEDS_DEVSERVER)
      target_link_libraries(${name}_tests PRIVATE folvan_devserver_world)
      set(fixture devserver)
    endif()
    # Every test source includes gtest; it is parsed once per program, not once per batch.
    target_precompile_headers(${name}_tests PRIVATE ${P_PCH} <gtest/gtest.h> ${P_TEST_PCH})
    if(FOLVAN_UNITY AND P_TEST_UNITY)
      set(test_sources ${tests})
      list(FILTER test_sources INCLUDE REGEX "\\.cpp$")
      folvan_unity_batches(${name}_tests "${test_sources}" ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
    set(labels ${name})
    if(P_TEST_LABELS)
      list(APPEND labels ${P_TEST_LABELS})
    endif()
    if(NOT P_TEST_SHARDS)
      set(P_TEST_SHARDS 2)
    endif()
    folvan_add_tests(${name}_tests SHARDS ${P_TEST_SHARDS} LABELS ${labels}
                     ENVIRONMENT QT_QPA_PLATFORM=offscreen FIXTURES ${fixture})
  endif()
endfunction()
