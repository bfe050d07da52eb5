# The string classes: the abstract string and its placeholder, the 8-bit,
# Unicode and literal strings, mutable gap-buffer strings, format expansion
# and the conversions between strings and bytes.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRSimpleCString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRConstantString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRSimpleString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRMutableString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStringFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStringEncodings.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRString.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/strings)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_string_core_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRStringCoreTest.cpp
    LIBS Ondrel_s)
  kr_add_gtest32(ondrel_string_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/KRStringTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRConcreteStringTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRMutableStringTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRStringEncodingsTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRFormatDifferentialTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRStringArraysTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${kr_charconv_root})

  # A resource tree whose default C-string encoding is UTF-8.
  set(kr_utf8_root ${CMAKE_CURRENT_BINARY_DIR}/utf8-root)
  file(MAKE_DIRECTORY ${kr_utf8_root}/KorvanLibrary/SystemResources/Ondrel)
  file(WRITE ${kr_utf8_root}/KorvanLibrary/SystemResources/Ondrel/CStringEncoding "4")
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/CharacterSets
       ${kr_utf8_root}/KorvanLibrary/SystemResources/Ondrel/CharacterSets SYMBOLIC)
  kr_add_gtest32(ondrel_string_utf8_default_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRStringUTF8DefaultTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${kr_utf8_root})
endif()

# The data tree beside the installed library, against the staged install.
if(KR_BUILD_TESTS)
  add_test(NAME ondrel_string_installed_root
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/test/installed-root-test.sh ${KR_STAGE_PREFIX}
            ${CMAKE_CURRENT_BINARY_DIR}/installed-root)
  set_tests_properties(ondrel_string_installed_root PROPERTIES FIXTURES_REQUIRED staged)
  if(KR_SANITIZE)
    string(REPLACE ";" " " kr_root_flags "${KR_SANITIZE_FLAGS}")
    set_tests_properties(ondrel_string_installed_root PROPERTIES ENVIRONMENT "KR_EXAMPLE_FLAGS=${kr_root_flags}")
  endif()
endif()

# libFuzzer target over the string layer, built from the library's own
# sources with clang (the fuzzer runtime comes with it).
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB kr_strings_fuzz_sources
    ${PROJECT_SOURCE_DIR}/platform/objc/*.cpp ${PROJECT_SOURCE_DIR}/platform/kx/KX*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/strings/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/data/*.cpp
    ${PROJECT_SOURCE_DIR}/ondrel/text/*.cpp ${PROJECT_SOURCE_DIR}/ondrel/archiving/*.cpp)
  list(FILTER kr_strings_fuzz_sources EXCLUDE REGEX "Test\\.cpp$")
  list(APPEND kr_strings_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/test/strings_fuzz.cpp)
  file(GLOB kr_strings_fuzz_headers
    ${PROJECT_SOURCE_DIR}/platform/objc/*.h ${PROJECT_SOURCE_DIR}/platform/kx/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/runtime/*.h ${PROJECT_SOURCE_DIR}/ondrel/strings/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/collections/*.h ${PROJECT_SOURCE_DIR}/ondrel/data/*.h
    ${PROJECT_SOURCE_DIR}/ondrel/text/*.h ${PROJECT_SOURCE_DIR}/ondrel/archiving/*.h)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/strings_fuzz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz
    COMMAND ${KR_CLANGXX} -std=c++20 -m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -g -O1
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      # Methods are called through the runtime's generic function types.
      -fno-sanitize=function
      -I${PROJECT_SOURCE_DIR} "-DKR_ONDREL_DEFAULT_ROOT=\"${KR_ONDREL_DEFAULT_ROOT}\""
      "-DKR_FUZZ_RESOURCE_ROOT=\"${kr_charconv_root}\""
      ${kr_strings_fuzz_sources} -lpthread -ldl -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz/strings_fuzz
    DEPENDS ${kr_strings_fuzz_sources} ${kr_strings_fuzz_headers}
    COMMENT "Building the string layer fuzz target"
    VERBATIM)
  add_custom_target(strings_fuzz ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz/strings_fuzz)
endif()
