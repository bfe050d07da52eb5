# Hash and map tables: the function-level sets and maps of 32-bit items with
# their call-back records.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRHashTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRMapTable.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRHashTable.h ${CMAKE_CURRENT_LIST_DIR}/KRMapTable.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/collections)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_tables_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRTableTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KRHashTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KRMapTableTest.cpp
    LIBS Ondrel_s)
endif()
