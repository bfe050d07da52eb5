# Values, numbers and ranges.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRNumber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRRange.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRValue.h ${CMAKE_CURRENT_LIST_DIR}/KRRange.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/collections)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_value_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRValueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/test/KRNumberTest.cpp
    LIBS Ondrel_s)
endif()
