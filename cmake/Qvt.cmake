# Shared build rules: one place that says how a library, a test, a benchmark
# and a fuzz target are made, so every folder's CMakeLists stays a list.

find_program(QVT_CCACHE ccache)
if(QVT_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QVT_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QVT_CCACHE})
endif()

add_compile_options(-Wall -Wextra)
# Outside libraries' headers come in as system folders (imported targets,
# SYSTEM include folders), so -Werror judges only the tree's own code.
if(QVT_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Faster links on a tree of many shared libraries.
  add_link_options(-Wl,--as-needed)
  # A thousand programs and modules are linked: the LLVM linker does it in a
  # fraction of the time of the default one.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QVT_HAVE_LLD)
  if(QVT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A fuzzing build instruments every library, so coverage reaches the code
# the fuzz targets call.
if(QVT_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every sanitizer report is fatal, so a test that trips one fails.
if(QVT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # The checking build is neither timed nor debugged: -O1 with line tables
  # compiles in about half the time and its reports still name file and line.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endif()
endif()

# ThreadSanitizer: its own build (it cannot be combined with AddressSanitizer).
# Races and lock-order inversions end the test that shows them.
if(QVT_TSAN)
  if(QVT_SANITIZE OR QVT_FUZZ)
    message(FATAL_ERROR "QVT_TSAN cannot be combined with QVT_SANITIZE or QVT_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endif()
endif()

# clang links a sanitizer's runtime into programs only, so libraries and
# plug-ins of such a build keep its symbols undefined.
set(QVT_NO_UNDEFINED ON)
if(QVT_FUZZ OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (QVT_SANITIZE OR QVT_TSAN)))
  set(QVT_NO_UNDEFINED OFF)
endif()

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Plug-ins land in one folder the host scans.
set(QVT_PLUGIN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
set(CMAKE_BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)

find_package(Threads REQUIRED)

if(QVT_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QVT_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(QVT_BUILD_BENCH OFF)
  endif()
endif()

# qvt_library(NAME [SHARED|STATIC|MODULE] SOURCES ... [PUBLIC ...] [PRIVATE ...]
#             [INCLUDE dir])
# The folder's include/ is the public include root.
function(qvt_library name)
  cmake_parse_arguments(A "SHARED;STATIC;MODULE;INTERFACE" "" "SOURCES;PUBLIC;PRIVATE;INCLUDE" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  else()
    if(A_STATIC)
      set(kind STATIC)
    elseif(A_MODULE)
      set(kind MODULE)
    else()
      set(kind SHARED)
    endif()
    add_library(${name} ${kind} ${A_SOURCES})
    set(scope PUBLIC)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE})
    # A fuzzing build's coverage hooks come from the fuzzer runtime that only
    # the fuzz programs link, so its libraries keep them undefined.
    if(NOT kind STREQUAL "STATIC" AND QVT_NO_UNDEFINED)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  if(A_INCLUDE)
    target_include_directories(${name} ${scope} ${A_INCLUDE})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(A_PUBLIC)
    target_link_libraries(${name} ${scope} ${A_PUBLIC})
  endif()
endfunction()

# qvt_plugin(NAME SUFFIX .klx SOURCES ... [LIBS ...]): a run-time loaded module
# placed in the plug-in folder with the extension the loaders look for.
function(qvt_plugin name)
  cmake_parse_arguments(A "" "SUFFIX;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT A_OUTPUT_DIRECTORY)
    set(A_OUTPUT_DIRECTORY ${QVT_PLUGIN_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "${A_SUFFIX}"
    LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY})
endfunction()

# A sanitizer's suppressions file compiled into every test program as the
# default-suppressions function its runtime asks for (SYMBOL), with EXTRA
# C++ text after it.
function(qvt_embed_suppressions supp regex symbol out extra)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${supp} lines REGEX "${regex}")
  set(text "\"\"")
  foreach(line IN LISTS lines)
    string(APPEND text "\n\"${line}\\n\"")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${out} CONTENT
    "// Made from cmake/${supp}.\nextern \"C\" const char* ${symbol}()\n{\n    return ${text};\n}\n${extra}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${supp})
endfunction()
# The sanitizer build's leak suppressions.
if(QVT_SANITIZE)
  qvt_embed_suppressions(lsan.supp "^leak:" __lsan_default_suppressions LsanSuppressions.cpp "")
endif()
# The ThreadSanitizer build's suppressions (outside libraries it cannot see
# into), and its options.
if(QVT_TSAN)
  qvt_embed_suppressions(tsan.supp "^[a-z_]+:" __tsan_default_suppressions TsanSuppressions.cpp
    "// The first report ends the program, so the test that shows it fails. The\n// longest history keeps the stack of an access long past, which the\n// suppressions need to name it.\nextern \"C\" const char* __tsan_default_options()\n{\n    return \"halt_on_error=1 second_deadlock_stack=1 history_size=7\";\n}\n")
endif()

# qvt_test(NAME SOURCES ... [LIBS ...]): one GoogleTest executable per library.
function(qvt_test name)
  if(NOT QVT_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "WORKING_DIRECTORY;TEST_PREFIX" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(QVT_SANITIZE)
    target_sources(${name} PRIVATE ${CMAKE_BINARY_DIR}/LsanSuppressions.cpp)
    # The checks' static data is mostly pointers: a position-independent
    # program relocates all of it at every start, and each test is a start.
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  if(QVT_TSAN)
    target_sources(${name} PRIVATE ${CMAKE_BINARY_DIR}/TsanSuppressions.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # Each test gets its own temporary tree for preferences, key store and
  # plug-in folders (see the platform READMEs for the variables).
  # TEST_PREFIX keeps names apart when one test source is built several times.
  # The program's name as its tests' label picks a program's tests
  # (ctest -L), as the ThreadSanitizer run does.
  # fontconfig's caches of the tests' font folders stay in the build tree.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
    TEST_PREFIX "${A_TEST_PREFIX}" DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name}
    ENVIRONMENT_MODIFICATION "QVT_FONT_CACHE_DIR=set:${CMAKE_BINARY_DIR}/test-font-cache" ${A_PROPERTIES})
endfunction()

# qvt_cap_tests(TARGET [FILTER pattern]): the test program once more under
# each QVT_CPU cap below the best level this processor has (the plain run
# covers that one), as one test per cap, so every dispatched path is tested.
function(qvt_cap_tests target)
  if(NOT QVT_BUILD_TESTS OR NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(A "" "FILTER" "" ${ARGN})
  set(caps)
  if(EXISTS /proc/cpuinfo)
    file(READ /proc/cpuinfo cpuinfo)
    if(cpuinfo MATCHES "[ \t]avx2[ \t\n]")
      list(APPEND caps baseline)
    endif()
    if(cpuinfo MATCHES "[ \t]avx512f[ \t\n]")
      list(APPEND caps avx2)
    endif()
  endif()
  set(args)
  if(A_FILTER)
    set(args --gtest_filter=${A_FILTER})
  endif()
  foreach(cap IN LISTS caps)
    add_test(NAME ${target}.QVT_CPU_${cap} COMMAND ${target} ${args}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}.QVT_CPU_${cap} PROPERTIES ENVIRONMENT QVT_CPU=${cap} TIMEOUT 600)
  endforeach()
  # The levels this processor lacks are one skipped test each, so that every
  # run's summary says which vector rows went untested here.
  set(missing)
  if(NOT cpuinfo MATCHES "[ \t]avx2[ \t\n]")
    list(APPEND missing avx2)
  endif()
  if(NOT cpuinfo MATCHES "[ \t]avx512f[ \t\n]")
    list(APPEND missing avx512)
  endif()
  foreach(level IN LISTS missing)
    add_test(NAME ${target}.${level}_rows
      COMMAND sh -c "echo '${target}: this processor has no ${level}: its ${level} rows are not tested on this machine'; exit 77")
    set_tests_properties(${target}.${level}_rows PROPERTIES SKIP_RETURN_CODE 77 LABELS ${target})
  endforeach()
endfunction()

# qvt_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable; not
# run by the test command.
function(qvt_bench name)
  if(NOT QVT_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qvt_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir...): with QVT_FUZZ a
# libFuzzer binary; always a replay executable that CTest runs over the
# corpus, so found crashes stay fixed. The first folder takes the crash
# fixtures; further ones (files the system itself ships) only seed.
function(qvt_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(QVT_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    # `make fuzz` builds the targets alone; `make fuzz-run` reads each one's
    # seed folders from the list.
    if(NOT TARGET fuzz)
      add_custom_target(fuzz)
      file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
    endif()
    add_dependencies(fuzz ${name})
    string(REPLACE ";" " " corpus_list "${A_CORPUS}")
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${name} ${corpus_list}\n")
  endif()
  if(QVT_BUILD_TESTS)
    add_executable(${name}_replay ${A_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${A_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name}.corpus_replay COMMAND ${name}_replay ${A_CORPUS})
  endif()
endfunction()
