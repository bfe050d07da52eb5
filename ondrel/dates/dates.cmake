# Dates, calendar dates and time zones with the reader of compiled zone
# files.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRDate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRCalendarDate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRCalendarFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRCalendarParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRDateCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRTimeZone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRZoneFile.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRDate.h ${CMAKE_CURRENT_LIST_DIR}/KRCalendarDate.h
  ${CMAKE_CURRENT_LIST_DIR}/KRTimeZone.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/dates)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_dates_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDateTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRTimeZoneTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRCalendarDateTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRCalendarParseTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDateCodingTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDatesTestSupport.cpp
    LIBS Ondrel_s)
  target_compile_definitions(ondrel_dates_test PRIVATE
    KR_REGIONS_DICTIONARY="${PROJECT_SOURCE_DIR}/resources/zoneinfo/RegionsDictionary"
    KR_DATES_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/test")
endif()
