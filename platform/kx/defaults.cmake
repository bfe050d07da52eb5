# The user defaults database, used by the formatter (native code).
add_library(kx_defaults STATIC ${CMAKE_CURRENT_LIST_DIR}/KXDefaults.cpp)
kr_native(kx_defaults)
if(KR_BUILD_TESTS)
  kr_add_gtest64(kx_defaults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/KXDefaultsTest.cpp
    LIBS kx_defaults)
endif()
if(KR_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_kxdefaults ${CMAKE_CURRENT_LIST_DIR}/fuzz_kxdefaults.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KXDefaults.cpp)
  target_include_directories(fuzz_kxdefaults PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_kxdefaults PRIVATE -fsanitize=fuzzer,address,undefined ${KR_NATIVE_FLAGS})
  target_link_options(fuzz_kxdefaults PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
