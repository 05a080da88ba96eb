# ORBWELD_FUZZ=ON builds the libFuzzer programs of tests/fuzz/ instead of the
# program, its tests and benchmarks: clang only, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and coverage instrumentation in every library the
# fuzz programs link. Use a build folder of its own (scripts/fuzz does).
option(ORBWELD_FUZZ "Build the fuzz programs of tests/fuzz (clang, libFuzzer) and nothing else" OFF)

if(ORBWELD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORBWELD_FUZZ needs clang: cmake -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16")
  endif()
  if(ORBWELD_SANITIZE OR ORBWELD_TSAN)
    message(FATAL_ERROR "ORBWELD_FUZZ brings its own sanitizers; leave ORBWELD_SANITIZE and ORBWELD_TSAN off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
