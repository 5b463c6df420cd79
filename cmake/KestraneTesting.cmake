# kestrane_add_test(<name> SOURCES <files...> LIBS <targets...> [GL] [POINTER] [THREADS])
#
# One GoogleTest executable, its cases registered with CTest one by one.
# GL marks tests that open a window: they carry the label "gl", run under the
# X server scripts/test starts, present unpaced (tests/harness/UnpacedPresents.cpp)
# and are left out of the sanitizer builds (the software OpenGL driver is not
# built for them). THREADS marks suites that run a second thread: they carry
# the label "threads" instead of "unit" ("-LE gl" still selects them), and
# the ThreadSanitizer build (KESTRANE_TSAN) builds and runs only them.
include(GoogleTest)
find_package(GTest REQUIRED)
# Every THREADS suite, for the ThreadSanitizer build to build alone.
if(NOT TARGET thread_suites)
  add_custom_target(thread_suites)
endif()

function(kestrane_add_test name)
  cmake_parse_arguments(T "GL;POINTER;THREADS" "" "SOURCES;LIBS" ${ARGN})
  if(T_GL AND (KESTRANE_SANITIZE OR KESTRANE_TSAN))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Test-side tables every folder's suites share (tests/harness), and each
  # test in a temporary folder of its own as its working directory.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness/EveryTestInItsFolder.cpp)
  if(T_GL AND TARGET kestrane_d3d9_testing)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness/UnpacedPresents.cpp)
    target_link_libraries(${name} PRIVATE kestrane_d3d9_testing)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESTRANE_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRANE_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  if(T_GL)
    set(labels gl)
  else()
    set(labels unit)
  endif()
  # One label a test: the CMake this builds with passes a list of labels to
  # the discovered tests as separate words.
  if(T_THREADS)
    set(labels threads)
    add_dependencies(thread_suites ${name})
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-output)
  # The X server's one pointer is shared by every window on it: suites that
  # move it (or grab it with a full-screen window) carry the label "glpointer"
  # instead, which "-L gl" still selects; scripts/test runs them one at a time
  # after the other window tests, so that no window sees another test's
  # pointer.
  set(lock "")
  if(T_POINTER)
    set(labels glpointer)
    set(lock RESOURCE_LOCK x_pointer)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-output
    PROPERTIES LABELS ${labels} ${lock})
endfunction()
