# Method signatures, invocations, the invocation builder and forwarding.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRMethodSignature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRInvocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRInvocationBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRInvocationCoding.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRMethodSignature.h ${CMAKE_CURRENT_LIST_DIR}/KRInvocation.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/archiving)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_invocation_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/KRInvocationTestSupport.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRMethodSignatureTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRInvocationTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRForwardingTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRInvocationCodingTest.cpp
    LIBS Ondrel_s)
endif()
