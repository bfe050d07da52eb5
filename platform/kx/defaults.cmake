# The user defaults database, used by the formatter (native code).
add_library(kx_defaults STATIC ${CMAKE_CURRENT_LIST_DIR}/KXDefaults.cpp)
kr_native(kx_defaults)
if(KR_BUILD_TESTS)
  kr_add_gtest64(kx_defaults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KXDefaultsTest.cpp
    LIBS kx_defaults)
endif()
