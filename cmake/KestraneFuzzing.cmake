# kestrane_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [SEEDS <files...>])
#
# One libFuzzer target: its sources define LLVMFuzzerTestOneInput, and its
# seed corpus lives in fuzz/corpus/<name>/. SEEDS names shipped files that the
# replay feeds as well, read where they stand rather than copied into the
# corpus, where a copy would drift from what ships.
# - In a fuzz build (KESTRANE_FUZZ, clang) it becomes the executable
#   fuzz_<name>, linked with libFuzzer; every library of the tree is already
#   instrumented for coverage, AddressSanitizer and UBSan there.
# - In a test build it becomes FuzzReplay_<name>, the same entry point behind
#   a small driver that feeds it every seed, registered with CTest as
#   FuzzReplay.<name>: each test run replays each corpus (under the sanitizers
#   too, in the sanitizer build).
function(kestrane_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  if(KESTRANE_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
  if(KESTRANE_TESTS)
    add_executable(FuzzReplay_${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    target_link_libraries(FuzzReplay_${name} PRIVATE ${F_LIBS})
    add_test(NAME FuzzReplay.${name} COMMAND FuzzReplay_${name} ${corpus} ${F_SEEDS})
    kestrane_test_timeout(timeout fuzz)
    set_tests_properties(FuzzReplay.${name} PROPERTIES
      LABELS unit
      TIMEOUT ${timeout}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-output)
  endif()
endfunction()
