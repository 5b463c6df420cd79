# kestrane_add_test's suite kinds, run in script mode with the commands it
# calls recorded instead of carried out:
#   cmake -DKESTRANE_SOURCE=<tree> -DCASE=pointer -P SuiteKindsCheck.cmake
#     a POINTER suite not marked GL is a window suite all the same: it runs
#     on an X server of its own and carries the label glpointer;
#   cmake -DKESTRANE_SOURCE=<tree> -DCASE=window-threads -P SuiteKindsCheck.cmake
#     a GL THREADS suite stops the configuration with a line naming it.
cmake_minimum_required(VERSION 3.25)
# Only the calls that decide a suite's kind are kept.
macro(find_package)
endmacro()
function(add_executable)
endfunction()
function(add_library)
endfunction()
function(add_custom_target)
endfunction()
function(add_dependencies)
endfunction()
function(target_link_libraries)
endfunction()
function(target_include_directories)
endfunction()
function(target_compile_definitions)
endfunction()
function(target_compile_options)
endfunction()
function(set_target_properties target)
  set_property(GLOBAL APPEND PROPERTY recorded_target_properties ${ARGN})
endfunction()
include(${KESTRANE_SOURCE}/cmake/KestraneTesting.cmake)

# GoogleTest's own, which the include above defined, is replaced after it.
function(gtest_discover_tests target)
  cmake_parse_arguments(D "" "" "PROPERTIES" ${ARGN})
  cmake_parse_arguments(P "" "LABELS" "" ${D_PROPERTIES})
  set_property(GLOBAL APPEND PROPERTY recorded_labels ${P_LABELS})
endfunction()

# The one folder the function makes, under a temporary folder of its own.
string(RANDOM LENGTH 12 suffix)
set(CMAKE_BINARY_DIR "/tmp/suite-kinds-${suffix}")
set(CMAKE_SOURCE_DIR ${KESTRANE_SOURCE})

if(CASE STREQUAL "pointer")
  kestrane_add_test(PointerSuite POINTER SOURCES Pointer.cpp)
  get_property(properties GLOBAL PROPERTY recorded_target_properties)
  get_property(labels GLOBAL PROPERTY recorded_labels)
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR})
  if(NOT "CROSSCOMPILING_EMULATOR" IN_LIST properties)
    message(FATAL_ERROR "FAIL: a POINTER suite gets no X server of its own (target properties: ${properties})")
  endif()
  if(NOT labels STREQUAL "glpointer")
    message(FATAL_ERROR "FAIL: a POINTER suite is labelled '${labels}', not glpointer")
  endif()
  message("a POINTER suite runs on its own X server, labelled glpointer")
elseif(CASE STREQUAL "window-threads")
  kestrane_add_test(WindowThreadsSuite GL THREADS SOURCES Window.cpp)
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR})
  message(FATAL_ERROR "FAIL: a GL THREADS suite was accepted")
else()
  message(FATAL_ERROR "CASE must be pointer or window-threads")
endif()
