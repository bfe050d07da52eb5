# Character sets: the cluster of set classes, the standard sets and their
# set files, and the plain functions between records, bitmaps and set
# dictionaries.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRCharacterSet.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRCharacterSet.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/text)

if(KR_BUILD_TESTS)
  # A data tree holding the committed set files, for the tests that load them.
  set(kr_set_files_root ${CMAKE_CURRENT_BINARY_DIR}/set-files-root)
  file(MAKE_DIRECTORY ${kr_set_files_root}/KorvanLibrary/SystemResources/Ondrel)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/CharacterSets
       ${kr_set_files_root}/KorvanLibrary/SystemResources/Ondrel/CharacterSets SYMBOLIC)
  kr_add_gtest32(ondrel_charset_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRCharacterSetTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${CMAKE_CURRENT_BINARY_DIR}/no-set-files)
  kr_add_gtest32(ondrel_standard_set_files_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRStandardSetFilesTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${kr_set_files_root})
  # Membership of every code unit of each standard set against the Unicode data.
  set(kr_set_dump ${CMAKE_CURRENT_BINARY_DIR}/set-membership)
  add_test(NAME ondrel_standard_sets_against_unicode_data
    COMMAND sh -c "mkdir -p '${kr_set_dump}' && ONDREL_ROOT='${kr_set_files_root}' KR_SET_MEMBERSHIP_DIR='${kr_set_dump}' \
      '$<TARGET_FILE:ondrel_standard_set_files_test>' --gtest_filter='*EverySet*' >/dev/null && \
      python3 '${CMAKE_CURRENT_LIST_DIR}/test/check_standard_sets.py' '${kr_set_dump}' /usr/share/unicode")
  set_tests_properties(ondrel_standard_sets_against_unicode_data PROPERTIES SKIP_RETURN_CODE 77)
  kr_add_gtest32(ondrel_charset_warning_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRCharacterSetWarningTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${CMAKE_CURRENT_BINARY_DIR}/no-set-files)
endif()
