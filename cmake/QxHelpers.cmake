include(GoogleTest)

# qx_add_test_suite(<name> SOURCES ... [LIBS ...])
# One GoogleTest executable per folder. Test suites whose name ends in
# "Integration" are labelled integration, those ending in "Gui" gui, all
# others unit. Each executable runs in a working folder of its own.
function(qx_add_test_suite name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${workdir})
  set(common WORKING_DIRECTORY ${workdir} DISCOVERY_TIMEOUT 120)
  set(env ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name} ${common} TEST_FILTER "*Integration.*:*Integration/*"
      PROPERTIES LABELS integration ${env})
  gtest_discover_tests(${name} ${common} TEST_FILTER "*Gui.*:*Gui/*"
      PROPERTIES LABELS gui ${env})
  gtest_discover_tests(${name} ${common} TEST_FILTER "-*Integration.*:*Integration/*:*Gui.*:*Gui/*"
      PROPERTIES LABELS unit ${env})
endfunction()

# qx_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qx_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()
