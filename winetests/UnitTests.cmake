# Unit tests as Windows programs for Wine (scripts/wine-unit-tests.sh): the lost-wakeup tests
# (the framework's, the wait for the index scan and the scan's wait for its turn to read, with the
# streaming thread's turns) and the concurrency stress test, whose waits run on the Windows side
# of the platform layer (Win32 events and threads); and the tests of files beyond 4 GiB, whose
# positions must keep 64 bits on the one 32-bit build, x86. The same sources as the native tests,
# over the test support and the host's graph without the POSIX file reader and the ffmpeg runner,
# on GoogleTest built here from the sources Debian's libgtest-dev installs (no mingw GoogleTest is
# packaged).
set(RMS_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${RMS_GTEST_SOURCE}/src/gtest-all.cc)
  message(FATAL_ERROR "no GoogleTest sources in ${RMS_GTEST_SOURCE}: install libgtest-dev")
endif()
add_library(rms_wine_gtest STATIC ${RMS_GTEST_SOURCE}/src/gtest-all.cc
  ${RMS_GTEST_SOURCE}/src/gtest_main.cc)
target_include_directories(rms_wine_gtest SYSTEM PUBLIC ${RMS_GTEST_SOURCE}/include
  PRIVATE ${RMS_GTEST_SOURCE})

file(GLOB wine_support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp
  ${CMAKE_SOURCE_DIR}/host/*.cpp ${CMAKE_SOURCE_DIR}/host/graph/*.cpp)
list(FILTER wine_support_sources EXCLUDE REGEX "/(FileAsyncReader|GraphFile|FfmpegReader)\\.cpp$")
set(tests ${CMAKE_SOURCE_DIR}/tests)
add_executable(rms-wine-waits
  ${tests}/platform/WorkerWakeTest.cpp
  ${tests}/splitter/LostWakeupTest.cpp ${tests}/splitter/QueueSpaceWaitTest.cpp
  ${tests}/splitter/ToySplitter.cpp ${tests}/splitter/ToyFormat.cpp
  ${tests}/splitter/FakeUpstreamPin.cpp
  ${tests}/splitter/SourceTurnTest.cpp
  ${tests}/realmedia/splitter/IndexWaitTest.cpp ${tests}/realmedia/splitter/ScanTurnTest.cpp
  ${tests}/realmedia/splitter/ConcurrencyStressTest.cpp
  ${wine_support_sources})
target_link_libraries(rms-wine-waits PRIVATE rms_realmedia rms_writer rms_wine_gtest)

add_executable(rms-wine-large
  ${tests}/splitter/BaseSplitterFileTest.cpp
  ${tests}/realmedia/container/LargeFileModelTest.cpp
  ${tests}/realmedia/splitter/DemuxStartTest.cpp ${tests}/realmedia/splitter/LargeFileTest.cpp
  ${wine_support_sources})
target_link_libraries(rms-wine-large PRIVATE rms_realmedia rms_writer rms_wine_gtest)
