# Path operations on strings and the user's home directory and name.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRPathUtilities.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRPathUtilities.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/strings)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_path_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRPathUtilitiesTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${kr_charconv_root})

  # The operations that POSIX also defines, against Python's os.path on a
  # tree with links made at test time.
  add_executable(path_oracle_driver ${CMAKE_CURRENT_LIST_DIR}/test/path_oracle_driver.cpp)
  target_link_libraries(path_oracle_driver PRIVATE Ondrel_s)
  kr_i386(path_oracle_driver)
  add_test(NAME ondrel_path_posix_agreement
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/test/check_paths_against_posix.py $<TARGET_FILE:path_oracle_driver>)
  set_tests_properties(ondrel_path_posix_agreement PROPERTIES ENVIRONMENT ONDREL_ROOT=${kr_charconv_root})
endif()
