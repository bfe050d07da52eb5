# libFuzzer targets over the unarchiver and the archive listing. fuzz/seeds
# holds archives of every archivable class to start from:
#   build-fuzz/ondrel/archiving/fuzz/unarchiver_fuzz CORPUS ondrel/archiving/fuzz/seeds/unarchiver_fuzz
# (the listing target reads the same seeds).
if(KR_BUILD_FUZZ)
  kr_add_library_fuzz_target(NAME unarchiver_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/unarchiver_fuzz.cpp)
  kr_add_library_fuzz_target(NAME archive_dump_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/archive_dump_fuzz.cpp
    SOURCES ${PROJECT_SOURCE_DIR}/platform/kx/KXTypedItems.cpp ${PROJECT_SOURCE_DIR}/tools/ondrel-archive/ArchiveDump.cpp
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/ondrel-archive/ArchiveDump.h)
endif()
