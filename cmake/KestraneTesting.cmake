# kestrane_add_test(<name> SOURCES <files...> LIBS <targets...> [GL] [POINTER]
#                   [THREADS] [PROGRAM] [LEAKS] [TIMEOUT <seconds>]
#                   [CASE_TIMEOUT <filter> <seconds>])
#
# One GoogleTest executable, its cases registered with CTest one by one.
# GL marks tests that open a window: they carry the label "gl", run each on
# an X server of its own (tests/harness/own-x-server), present unpaced
# (tests/harness/UnpacedPresents.cpp) and are left out of the sanitizer
# builds (the software OpenGL driver is not built for them). POINTER marks
# window suites that move the pointer or grab it with a full-screen window
# (POINTER implies GL): label "glpointer", which "-L gl" still selects.
# LEAKS marks window suites whose cases start and end the whole game, which
# the AddressSanitizer build (KESTRANE_SANITIZE) keeps: there they carry the
# label "glleaks" ("-LE gl" still leaves them out), and the test command runs
# them with leak detection on, so that what the game leaves unfreed at its
# end fails the case.
# THREADS marks suites that run a second thread: they carry the label
# "threads" instead of "unit" ("-LE gl" still selects them), and the
# ThreadSanitizer build (KESTRANE_TSAN) builds and runs only them. A window
# suite cannot be a THREADS suite: the sanitizer builds leave window suites
# out, so the configuration stops with a line naming the suite.
#
# Every case has a TIMEOUT, so that a case whose bound fails ends the run
# with that case named instead of holding it; the case is given it as
# KESTRANE_CASE_TIMEOUT, up to which it waits for what runs beside it
# (tests/harness/CaseDeadline.h): by its kind (see
# kestrane_test_timeout), PROGRAM for suites that start the real game,
# TIMEOUT <seconds> for a suite of its own kind, and CASE_TIMEOUT for the
# cases a GoogleTest filter selects (a runaway script's case, which should
# end in a second or two).
include(GoogleTest)
find_package(GTest REQUIRED)
# Every THREADS suite, for the ThreadSanitizer build to build alone.
if(NOT TARGET thread_suites)
  add_custom_target(thread_suites)
endif()

# Each limit stands above the longest case of its kind in a whole run
# at -j6 on a loaded machine (15 cores at load 38): unit 31 s (the round
# comparison's script; the watchdog's bound case 30 s), window 25 s (a
# case of a limit of its own 45 s), program 26 s, fuzz replay 6 s. The
# sanitizer build (unoptimised) runs some cases many times slower and
# scales the limits by 4; so does the ThreadSanitizer build, which slows
# its threads' suites as much.
if(KESTRANE_SANITIZE OR KESTRANE_TSAN)
  set(kestrane_timeout_scale_default 4)
else()
  set(kestrane_timeout_scale_default 1)
endif()
set(KESTRANE_TEST_TIMEOUT_SCALE ${kestrane_timeout_scale_default} CACHE STRING
  "Factor on every test's TIMEOUT (slower builds: sanitizers, valgrind)")
set(kestrane_timeout_unit 60)
set(kestrane_timeout_window 120)
set(kestrane_timeout_program 180)
set(kestrane_timeout_fuzz 120)
# The order of window cases (see COST below): a kind's cost in seconds,
# roughly.
set(kestrane_cost_window 4)
set(kestrane_cost_program 8)

# kestrane_test_timeout(<out> <kind or seconds>): the scaled TIMEOUT.
function(kestrane_test_timeout out kind)
  if(kind MATCHES "^[0-9]+$")
    set(seconds ${kind})
  else()
    set(seconds ${kestrane_timeout_${kind}})
  endif()
  math(EXPR seconds "${seconds} * ${KESTRANE_TEST_TIMEOUT_SCALE}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(kestrane_add_test name)
  cmake_parse_arguments(T "GL;POINTER;PROGRAM;THREADS;LEAKS" "TIMEOUT" "SOURCES;LIBS;CASE_TIMEOUT" ${ARGN})
  if(T_POINTER)
    set(T_GL TRUE)
  endif()
  if(T_GL AND T_THREADS)
    message(FATAL_ERROR "kestrane_add_test(${name}): a window suite (GL or POINTER) cannot be a THREADS suite: "
                        "the ThreadSanitizer build, which runs the threads suites, leaves window suites out")
  endif()
  set(leak_suite FALSE)
  if(T_LEAKS AND KESTRANE_SANITIZE AND NOT KESTRANE_TSAN)
    set(leak_suite TRUE)
  endif()
  if(T_GL AND (KESTRANE_SANITIZE OR KESTRANE_TSAN) AND NOT leak_suite)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # The suites' own code is compiled for debugging (-Og) with line tables
  # only, enough for a file and line in a backtrace or a sanitizer's
  # report: it compiles in under half the time -O2 -g takes (two-thirds of
  # the whole build's was theirs), and the suites that check every pixel of
  # their frames run as fast as at -O2, where -O0 took a quarter longer.
  target_compile_options(${name} PRIVATE -Og -g1)
  # Test-side tables every folder's suites share (tests/harness), and each
  # test in a temporary folder of its own as its working directory. The
  # harness files are compiled once, as object libraries every suite links
  # (objects, not an archive, so that their registrations are kept).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/harness)
  if(NOT TARGET kestrane_test_folder)
    add_library(kestrane_test_folder OBJECT ${CMAKE_SOURCE_DIR}/tests/harness/EveryTestInItsFolder.cpp)
    target_link_libraries(kestrane_test_folder PRIVATE GTest::gtest)
  endif()
  target_link_libraries(${name} PRIVATE kestrane_test_folder)
  if(T_GL AND TARGET kestrane_d3d9_testing)
    if(NOT TARGET kestrane_test_unpaced)
      add_library(kestrane_test_unpaced OBJECT ${CMAKE_SOURCE_DIR}/tests/harness/UnpacedPresents.cpp)
      target_link_libraries(kestrane_test_unpaced PRIVATE kestrane_d3d9_testing)
    endif()
    target_link_libraries(${name} PRIVATE kestrane_test_unpaced kestrane_d3d9_testing)
  endif()
  # The run folder is read, never written: a case that needs it works in a
  # copy of its own (tests/harness/RunFolderCopy.h). Each case starts in
  # test-output, which stays empty: it enters its own temporary folder before
  # it writes anything (tests/harness/EveryTestInItsFolder.cpp), and the test
  # command fails when a run leaves a file there.
  target_compile_definitions(${name} PRIVATE
    KESTRANE_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    KESTRANE_RUN_DIR="${KESTRANE_RUN_DIR}")
  # One label a test: the CMake this builds with passes a list of labels to
  # the discovered tests as separate words.
  if(leak_suite)
    set(labels glleaks)
  elseif(T_POINTER)
    set(labels glpointer)
  elseif(T_GL)
    set(labels gl)
  elseif(T_THREADS)
    set(labels threads)
    add_dependencies(thread_suites ${name})
  else()
    set(labels unit)
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-output)
  if(T_GL)
    # Each case starts its own X server: the pointer, its grab and the
    # screen's mode are the test's alone, and window tests run side by side
    # as freely as the others.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/harness/own-x-server)
  endif()
  if(T_TIMEOUT)
    set(kind ${T_TIMEOUT})
  elseif(T_PROGRAM)
    set(kind program)
  elseif(T_GL)
    set(kind window)
  else()
    set(kind unit)
  endif()
  kestrane_test_timeout(timeout ${kind})
  # CTest starts the costliest tests first, so that a run at -j does not end
  # on one long case started last. Window cases (89% of the suite's time)
  # are given their kind's cost: those that start the game take 1 to 26 s,
  # other window cases 1 to 45 s. Other cases get none: CTest orders a
  # case of no COST by the times it kept of the folder's runs before
  # (Testing/Temporary/CTestCostData.txt), which it reads only for them.
  # That file keeps a test by its name up to the first space, so no name may
  # hold one: NO_PRETTY_VALUES names a parameterised case by its generated
  # name or its index, where CMake would append the printed parameter
  # ("# GetParam() = ..."), and the watchdog's 30 s cases, unknown to the
  # file, started among the last.
  if(T_PROGRAM)
    set(cost ${kestrane_cost_program})
  elseif(T_GL)
    set(cost ${kestrane_cost_window})
  else()
    set(cost 0)
  endif()
  set(filter "")
  set(limits "${name}\t${timeout}")
  if(T_CASE_TIMEOUT)
    list(GET T_CASE_TIMEOUT 0 cases)
    list(GET T_CASE_TIMEOUT 1 case_seconds)
    kestrane_test_timeout(case_timeout ${case_seconds})
    # The filter as a regular expression, for the check of the limits.
    string(REPLACE "." "\\." pattern "${cases}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    string(REPLACE ":" "|" pattern "${pattern}")
    string(APPEND limits "\t${case_timeout}\t^(${pattern})$")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      TEST_FILTER "${cases}"
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-output
      PROPERTIES LABELS ${labels} TIMEOUT ${case_timeout} COST ${cost}
                 ENVIRONMENT KESTRANE_CASE_TIMEOUT=${case_timeout})
    set(filter TEST_FILTER "-${cases}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    ${filter}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-output
    PROPERTIES LABELS ${labels} TIMEOUT ${timeout} COST ${cost} ENVIRONMENT KESTRANE_CASE_TIMEOUT=${timeout})
  set_property(GLOBAL APPEND PROPERTY KESTRANE_SUITE_TIME_LIMITS "${limits}")
endfunction()

# kestrane_add_time_limits_check(): a test that reads every registered test
# back from CTest and finds the TIMEOUT each suite above was given, so that a
# limit lost or registered with the wrong kind fails the run. Called once,
# after every suite is added.
function(kestrane_add_time_limits_check)
  get_property(suites GLOBAL PROPERTY KESTRANE_SUITE_TIME_LIMITS)
  list(JOIN suites "\n" table)
  file(WRITE ${CMAKE_BINARY_DIR}/suite-time-limits.txt "${table}\n")
  add_test(NAME Harness.EveryTestHasTheTimeLimitOfItsKind
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/harness/time-limits-check ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/suite-time-limits.txt)
  kestrane_test_timeout(timeout unit)
  set_tests_properties(Harness.EveryTestHasTheTimeLimitOfItsKind PROPERTIES LABELS unit TIMEOUT ${timeout})
endfunction()
