# Arrays and the abstract enumerator.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRArray.cpp)
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/KREnumerator.h
  ${CMAKE_CURRENT_LIST_DIR}/KRCollectionMessages.h
  ${CMAKE_CURRENT_LIST_DIR}/KRArray.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/collections)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_array_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRArrayTest.cpp
    LIBS Ondrel_s)
endif()
