# Build helpers shared by the whole tree.
#
# The library and the platform layer it calls are 32-bit i386 code; the two
# programs are native code with 64-bit file offsets.

set(KR_I386_FLAGS -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
set(KR_NATIVE_FLAGS -D_FILE_OFFSET_BITS=64)
set(KR_WARN_FLAGS -Wall -Wextra -Wno-unused-parameter)
set(KR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(kr_sanitize target)
  if(KR_SANITIZE)
    target_compile_options(${target} PRIVATE ${KR_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${KR_SANITIZE_FLAGS})
  endif()
endfunction()

# kr_i386(target): compile and link target as 32-bit i386 code.
function(kr_i386 target)
  target_compile_options(${target} PRIVATE ${KR_I386_FLAGS} ${KR_WARN_FLAGS})
  target_link_options(${target} PRIVATE -m32)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  kr_sanitize(${target})
endfunction()

# kr_native(target): compile target as native code with 64-bit file offsets.
function(kr_native target)
  target_compile_options(${target} PRIVATE ${KR_NATIVE_FLAGS} ${KR_WARN_FLAGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  kr_sanitize(${target})
endfunction()

# GoogleTest, built from the distribution's sources once per word size.
set(KR_GTEST_ROOT /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
if(KR_BUILD_TESTS)
  foreach(width 32 64)
    add_library(kr_gtest${width} STATIC
      ${KR_GTEST_ROOT}/src/gtest-all.cc ${KR_GTEST_ROOT}/src/gtest_main.cc)
    target_include_directories(kr_gtest${width} SYSTEM PUBLIC ${KR_GTEST_ROOT}/include)
    target_include_directories(kr_gtest${width} PRIVATE ${KR_GTEST_ROOT})
    find_package(Threads REQUIRED)
    target_link_libraries(kr_gtest${width} PUBLIC Threads::Threads)
    kr_sanitize(kr_gtest${width})
  endforeach()
  target_compile_options(kr_gtest32 PRIVATE ${KR_I386_FLAGS})
  target_link_options(kr_gtest32 PUBLIC -m32)
endif()

# kr_add_gtest32(name SOURCES ... [LIBS ...]) / kr_add_gtest64(...):
# one GoogleTest executable registered as one ctest test.
function(_kr_add_gtest width name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kr_gtest${width} ${T_LIBS})
  if(width EQUAL 32)
    kr_i386(${name})
  else()
    kr_native(${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()
function(kr_add_gtest32 name)
  _kr_add_gtest(32 ${name} ${ARGN})
endfunction()
# Runs a test executable under valgrind's thread checkers, helgrind and drd
# (not in the sanitizer build, whose run-time they cannot follow). Death
# tests are left out: they start fresh processes that the checker does not
# follow. The stress tests take fewer rounds there.
find_program(KR_VALGRIND valgrind)
function(kr_add_thread_checks name)
  if(KR_SANITIZE OR NOT KR_VALGRIND)
    return()
  endif()
  foreach(tool helgrind drd)
    add_test(NAME ${name}_${tool}
      COMMAND ${KR_VALGRIND} --tool=${tool} --error-exitcode=9 -q
              --suppressions=${PROJECT_SOURCE_DIR}/scripts/valgrind/threads.supp
              $<TARGET_FILE:${name}> --gtest_filter=-*DeathTest*)
    set_tests_properties(${name}_${tool} PROPERTIES ENVIRONMENT KR_STRESS_ROUNDS=2000 TIMEOUT 600)
  endforeach()
endfunction()
function(kr_add_gtest64 name)
  _kr_add_gtest(64 ${name} ${ARGN})
endfunction()

# Black-box tests run against a staged install of the whole tree, so they see
# the same layout a user gets from `cmake --install`.
set(KR_STAGE_PREFIX ${PROJECT_BINARY_DIR}/stage)
if(KR_BUILD_TESTS)
  add_test(NAME stage_install
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${KR_STAGE_PREFIX})
  set_tests_properties(stage_install PROPERTIES FIXTURES_SETUP staged)
endif()

# A libFuzzer target built with clang from the library's own sources (the
# fuzzer runtime comes with it): the object runtime, the older system
# library and the whole library (its subsystems call one another), plus
# SOURCE. SOURCES replaces the library with a list of its own; DEFINES are
# added as -D flags; DEPENDS names further inputs (headers) to rebuild on.
#   kr_add_library_fuzz_target(NAME typed_data_fuzz SOURCE fuzz/typed_data_fuzz.cpp)
function(kr_add_library_fuzz_target)
  cmake_parse_arguments(FUZZ "" "NAME;SOURCE" "SOURCES;DEFINES;DEPENDS" ${ARGN})
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  if(FUZZ_SOURCES)
    set(sources ${FUZZ_SOURCES})
  else()
    set(globs ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp)
    foreach(folder runtime strings collections data archiving dates text)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/ondrel/${folder}/*.cpp)
    endforeach()
    file(GLOB sources ${globs})
    list(FILTER sources EXCLUDE REGEX "Test\\.cpp$")
  endif()
  file(GLOB headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h ${PROJECT_SOURCE_DIR}/ondrel/*/*.h)
  set(defines)
  foreach(d ${FUZZ_DEFINES})
    list(APPEND defines "-D${d}")
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${FUZZ_NAME})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
    COMMAND ${KR_CLANGXX} -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      # Methods are called through the runtime's generic function types.
      -fno-sanitize=function
      -I${PROJECT_SOURCE_DIR} "-DKR_ONDREL_DEFAULT_ROOT=\"${KR_ONDREL_DEFAULT_ROOT}\"" ${defines}
      ${sources} ${FUZZ_SOURCE} -lpthread -ldl -o ${output}
    DEPENDS ${sources} ${headers} ${FUZZ_SOURCE} ${FUZZ_DEPENDS}
    COMMENT "Building the ${FUZZ_NAME} fuzz target"
    VERBATIM)
  add_custom_target(${FUZZ_NAME} ALL DEPENDS ${output})
endfunction()
