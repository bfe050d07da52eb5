# Notifications and the notification center.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRNotification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRNotificationCenter.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRNotification.h ${CMAKE_CURRENT_LIST_DIR}/KRNotificationCenter.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/archiving)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_notification_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRNotificationTest.cpp
    LIBS Ondrel_s)
  kr_add_thread_checks(ondrel_notification_test)
endif()
