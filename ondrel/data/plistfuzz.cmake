# libFuzzer targets over the property-list readers: the text reader, the
# deserializer, the grammar-driven parser and a writer -> reader round trip.
# The library's sources are compiled once with clang into one relocatable
# object (so every class registration is kept), which each target links.
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB kr_plist_fuzz_library
    ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/strings/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/data/*.cpp)
  list(FILTER kr_plist_fuzz_library EXCLUDE REGEX "(Test|fuzz_[a-z]+)\\.cpp$")
  file(GLOB kr_plist_fuzz_headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/*/*.h)
  # Methods are called through the runtime's generic function types, so the
  # function-type check stays off (it comes after -fsanitize=undefined).
  set(kr_plist_fuzz_checks -fno-sanitize-recover=undefined -fno-sanitize=function)
  set(kr_plist_fuzz_flags -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
    -I${PROJECT_SOURCE_DIR}
    "-DKR_ONDREL_DEFAULT_ROOT=\"${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/ondrel\"")
  set(kr_plist_fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  file(MAKE_DIRECTORY ${kr_plist_fuzz_dir})
  add_custom_command(OUTPUT ${kr_plist_fuzz_dir}/ondrel-for-fuzzing.o
    COMMAND ${KR_CLANGXX} ${kr_plist_fuzz_flags} -fsanitize=fuzzer-no-link,address,undefined ${kr_plist_fuzz_checks}
      -fno-sanitize-link-runtime -r -nostdlib
      ${kr_plist_fuzz_library} -o ${kr_plist_fuzz_dir}/ondrel-for-fuzzing.o
    DEPENDS ${kr_plist_fuzz_library} ${kr_plist_fuzz_headers}
    COMMENT "Compiling the library for the property-list fuzz targets"
    VERBATIM)
  foreach(target plist_reader_fuzz plist_deserializer_fuzz plist_grammar_fuzz plist_roundtrip_fuzz)
    add_custom_command(OUTPUT ${kr_plist_fuzz_dir}/${target}
      COMMAND ${KR_CLANGXX} ${kr_plist_fuzz_flags} -fsanitize=fuzzer,address,undefined ${kr_plist_fuzz_checks}
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp ${kr_plist_fuzz_dir}/ondrel-for-fuzzing.o
        -lpthread -ldl -o ${kr_plist_fuzz_dir}/${target}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp ${kr_plist_fuzz_dir}/ondrel-for-fuzzing.o
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/PListFuzzSupport.h
      COMMENT "Building the ${target} target"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${kr_plist_fuzz_dir}/${target})
  endforeach()
endif()
