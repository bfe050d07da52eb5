# libFuzzer targets over typed-data deserialization and type sizes, built
# from the library's own sources with clang (the fuzzer runtime comes with it).
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB kr_data_fuzz_sources
    ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/strings/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/data/*.cpp)
  list(FILTER kr_data_fuzz_sources EXCLUDE REGEX "Test\\.cpp$")
  file(GLOB kr_data_fuzz_headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/*/*.h)
  foreach(target typed_data_fuzz size_and_align_fuzz)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
      COMMAND ${KR_CLANGXX} -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        # Methods are called through the runtime's generic function types.
        -fno-sanitize=function
        -I${PROJECT_SOURCE_DIR} "-DKR_ONDREL_DEFAULT_ROOT=\"${KR_ONDREL_DEFAULT_ROOT}\""
        ${kr_data_fuzz_sources} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
        -lpthread -ldl -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target}
      DEPENDS ${kr_data_fuzz_sources} ${kr_data_fuzz_headers} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
      COMMENT "Building the ${target} fuzz target"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target})
  endforeach()
endif()
