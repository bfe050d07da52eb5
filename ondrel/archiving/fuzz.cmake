# libFuzzer targets over the unarchiver and the archive listing, built from
# the library's own sources with clang. fuzz/seeds holds archives of every
# archivable class to start from:
#   build-fuzz/ondrel/archiving/fuzz/unarchiver_fuzz CORPUS ondrel/archiving/fuzz/seeds/unarchiver_fuzz
# (the listing target reads the same seeds).
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB kr_archiving_fuzz_sources
    ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/strings/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/data/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/archiving/*.cpp)
  list(FILTER kr_archiving_fuzz_sources EXCLUDE REGEX "Test\\.cpp$")
  file(GLOB kr_archiving_fuzz_headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/*/*.h)
  set(kr_unarchiver_fuzz_inputs ${kr_archiving_fuzz_sources})
  set(kr_archive_dump_fuzz_inputs ${PROJECT_SOURCE_DIR}/platform/kx/KXTypedItems.cpp
    ${PROJECT_SOURCE_DIR}/tools/ondrel-archive/ArchiveDump.cpp)
  foreach(target unarchiver_fuzz archive_dump_fuzz)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
      COMMAND ${KR_CLANGXX} -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        # Methods are called through the runtime's generic function types.
        -fno-sanitize=function
        -I${PROJECT_SOURCE_DIR} "-DKR_ONDREL_DEFAULT_ROOT=\"${KR_ONDREL_DEFAULT_ROOT}\""
        ${kr_${target}_inputs} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
        -lpthread -ldl -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target}
      DEPENDS ${kr_${target}_inputs} ${kr_archiving_fuzz_headers} ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
              ${PROJECT_SOURCE_DIR}/tools/ondrel-archive/ArchiveDump.h
      COMMENT "Building the ${target} fuzz target"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${target})
  endforeach()
endif()
