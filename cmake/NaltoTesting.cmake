# Windows builds use the compiler's win32 thread model, as the shipped modules do: the posix one
# links a threading library whose locks take memory on first use, so that a module could not
# even report a failed allocation. GoogleTest gets what that model's C++ library lacks from its
# customisation header.
if(MINGW)
  include_directories(BEFORE ${PROJECT_SOURCE_DIR}/tests/gtest-port)
endif()

# GoogleTest: Debian's prebuilt library on native builds; compiled from the source that Debian's
# googletest package ships where the prebuilt one does not fit (32-bit and Windows builds).
option(NALTO_GTEST_FROM_SOURCE "Compile GoogleTest from /usr/src/googletest" OFF)
if(NALTO_GTEST_FROM_SOURCE)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(NALTO_GTEST_LIBS gtest gmock gtest_main)
else()
  find_package(GTest REQUIRED)
  set(NALTO_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
endif()

# Under wine, every program would otherwise start its own wine server, which takes seconds, and
# the first one would also create the wine prefix. One server stays up for the whole test run.
# The server and the wine services it starts outlive the setup test, so they must not hold on to
# its output, or CTest would wait for them.
if(NALTO_WINE_ENV)
  if(NALTO_WINE32_TREE)
    include(NaltoWine32)
    nalto_make_wine32_tree()
  endif()
  set(wine_log ${CMAKE_BINARY_DIR}/wine-start.log)
  # cmake/start-wine.sh stops a server that an interrupted run left behind, starts this run's and
  # runs wineboot, from a new prefix when an attempt fails. wineboot starts wine's services here,
  # with their output away from every test's: a service that a test program started would hold
  # that program's output open and CTest would wait for it.
  set(prefix ${CMAKE_BINARY_DIR}/wineprefix)
  add_test(NAME wine_start
           COMMAND ${NALTO_WINE_ENV} bash ${PROJECT_SOURCE_DIR}/cmake/start-wine.sh
                   ${NALTO_WINESERVER} ${wine_log} ${prefix} ${NALTO_WINE_RETRY_LOG} ${NALTO_WINE})
  add_test(NAME wine_stop COMMAND ${NALTO_WINE_ENV} bash -c "${NALTO_WINESERVER} -k || true")
  # Three attempts of up to 600 s each, and the server's stops between them.
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 2000)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
  set(NALTO_TEST_FIXTURES wine)
  # A module that never returns: CTest ends its program at this limit and the run goes on.
  set(NALTO_TEST_TIMEOUT 300)
endif()

# nalto_add_test_program(<target> <sources>...): a GoogleTest program run by CTest that drives
# module libraries through the stand-in host. It exports its allocation operators so that the
# module libraries it loads allocate through them.
function(nalto_add_test_program target)
  add_executable(${target} ${ARGN})
  set(gtest_libs ${NALTO_GTEST_LIBS})
  if(NALTO_WINE32_TREE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/QuietDebugOutput.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/common/WindowsTestMain.cpp)
    list(REMOVE_ITEM gtest_libs gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE nalto_host ${gtest_libs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  get_property(modules GLOBAL PROPERTY NALTO_MODULE_TARGETS)
  if(modules)
    add_dependencies(${target} ${modules})
  endif()
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1;${NALTO_TEST_ENVIRONMENT}"
    FIXTURES_REQUIRED "${NALTO_TEST_FIXTURES}")
  if(NALTO_TEST_TIMEOUT)
    set_tests_properties(${target} PROPERTIES TIMEOUT ${NALTO_TEST_TIMEOUT})
  endif()
endfunction()
