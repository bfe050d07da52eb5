# Character encodings, the character reader, character hashing and the
# resource paths: plain functions with no object runtime beneath them.

add_library(kr_charconv OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/KRCharacterReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRCharConversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRResourcePaths.cpp)
kr_i386(kr_charconv)
target_compile_options(kr_charconv PRIVATE -fPIC)
# The tree an installed library reads its data files from unless
# ONDREL_ROOT names another.
set(KR_ONDREL_DEFAULT_ROOT "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/ondrel")
# ... and the same tree relative to the library's own folder.
file(RELATIVE_PATH KR_ONDREL_ROOT_FROM_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/ondrel)
target_compile_definitions(kr_charconv PRIVATE KR_ONDREL_DEFAULT_ROOT="${KR_ONDREL_DEFAULT_ROOT}"
  KR_ONDREL_ROOT_FROM_LIBDIR="${KR_ONDREL_ROOT_FROM_LIBDIR}")

if(TARGET Ondrel_s)
  target_sources(Ondrel_s PRIVATE $<TARGET_OBJECTS:kr_charconv>)
endif()

install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/KRCharacterReader.h
  ${CMAKE_CURRENT_LIST_DIR}/KRCharConversion.h
  ${CMAKE_CURRENT_LIST_DIR}/KRResourcePaths.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/strings)

# A resource tree laid out as the install lays it out, over the committed
# data files, for the tests and the fuzz target.
set(kr_charconv_root ${CMAKE_CURRENT_BINARY_DIR}/charconv-root)
file(MAKE_DIRECTORY ${kr_charconv_root}/KorvanLibrary/SystemResources/Ondrel)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/CharacterSets
     ${kr_charconv_root}/KorvanLibrary/SystemResources/Ondrel/CharacterSets SYMBOLIC)

if(KR_BUILD_TESTS)
  kr_add_gtest32(charconv_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_reader_hash_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_encodings_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_driver_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_decoders_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_tables_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_reference_test.cpp
    LIBS kr_charconv
    ENV ONDREL_ROOT=${kr_charconv_root})

  # Checks of what a process reads once (the default C-string encoding,
  # missing tables) each run in a fresh child of this program.
  kr_add_gtest32(charconv_process_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_test_support.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/charconv_resources_test.cpp
    LIBS kr_charconv
    ENV ONDREL_ROOT=${kr_charconv_root})

  foreach(t charconv_tests charconv_process_tests)
    target_compile_definitions(${t} PRIVATE KR_TEST_RESOURCE_ROOT="${kr_charconv_root}")
  endforeach()

  # The same table checks against the staged install.
  add_test(NAME charconv_installed_tables
    COMMAND charconv_tests --gtest_filter=TableFiles.*)
  set_tests_properties(charconv_installed_tables PROPERTIES
    FIXTURES_REQUIRED staged
    ENVIRONMENT ONDREL_ROOT=${KR_STAGE_PREFIX}/${CMAKE_INSTALL_DATADIR}/ondrel)
endif()

# libFuzzer target over every decoder and the encoding driver. The fuzzer
# runtime comes with clang, which need not be the compiler of the build.
if(KR_BUILD_FUZZ)
  find_program(KR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  set(kr_fuzz_sources
    ${CMAKE_CURRENT_LIST_DIR}/test/charconv_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KRCharacterReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KRCharConversion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KRResourcePaths.cpp)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fuzz/charconv_fuzz
    COMMAND ${KR_CLANGXX} -std=c++20 -m32 -msse2 -g -O1
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -I${PROJECT_SOURCE_DIR} "-DKR_ONDREL_DEFAULT_ROOT=\"${KR_ONDREL_DEFAULT_ROOT}\""
      "-DKR_FUZZ_RESOURCE_ROOT=\"${kr_charconv_root}\""
      ${kr_fuzz_sources} -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz/charconv_fuzz
    DEPENDS ${kr_fuzz_sources}
      ${CMAKE_CURRENT_LIST_DIR}/KRCharacterReader.h
      ${CMAKE_CURRENT_LIST_DIR}/KRCharConversion.h
      ${CMAKE_CURRENT_LIST_DIR}/KRResourcePaths.h
    COMMENT "Building the character conversion fuzz target"
    VERBATIM)
  add_custom_target(charconv_fuzz ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fuzz/charconv_fuzz)
endif()
