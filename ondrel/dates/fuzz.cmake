# libFuzzer targets over the zone-file reader and the calendar parser (the
# format and the text both fuzzed). The library's sources are compiled once
# with clang into one relocatable object, which each target links.
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB kr_dates_fuzz_library
    ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/strings/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/data/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/text/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/dates/*.cpp)
  list(FILTER kr_dates_fuzz_library EXCLUDE REGEX "Test\\.cpp$")
  file(GLOB kr_dates_fuzz_headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/*/*.h)
  set(kr_dates_fuzz_flags -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
    -fno-sanitize-recover=undefined -fno-sanitize=function -I${PROJECT_SOURCE_DIR}
    "-DKR_ONDREL_DEFAULT_ROOT=\"${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/ondrel\"")
  set(kr_dates_fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  file(MAKE_DIRECTORY ${kr_dates_fuzz_dir})
  add_custom_command(OUTPUT ${kr_dates_fuzz_dir}/ondrel-for-fuzzing.o
    COMMAND ${KR_CLANGXX} ${kr_dates_fuzz_flags} -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
      -fno-sanitize-link-runtime -r -nostdlib
      ${kr_dates_fuzz_library} -o ${kr_dates_fuzz_dir}/ondrel-for-fuzzing.o
    DEPENDS ${kr_dates_fuzz_library} ${kr_dates_fuzz_headers}
    COMMENT "Compiling the library for the date fuzz targets"
    VERBATIM)
  foreach(target zone_file_fuzz calendar_parser_fuzz)
    add_custom_command(OUTPUT ${kr_dates_fuzz_dir}/${target}
      COMMAND ${KR_CLANGXX} ${kr_dates_fuzz_flags} -fsanitize=fuzzer,address,undefined -fno-sanitize=function
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp ${kr_dates_fuzz_dir}/ondrel-for-fuzzing.o
        -lpthread -ldl -o ${kr_dates_fuzz_dir}/${target}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp ${kr_dates_fuzz_dir}/ondrel-for-fuzzing.o
      COMMENT "Building the ${target} target"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${kr_dates_fuzz_dir}/${target})
  endforeach()
endif()
