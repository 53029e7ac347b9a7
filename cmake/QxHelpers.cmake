include(GoogleTest)
include(CMakePackageConfigHelpers)

# qx_add_test_suite(<name> SOURCES ... [LIBS ...] [THREADS <suite>...])
# One GoogleTest executable per folder. Test suites whose name ends in
# "Integration" are labelled integration, those ending in "Gui" gui, all
# others unit. The unit suites named after THREADS start threads of their own
# and are labelled threads too (the ThreadSanitizer pass runs them). Each
# executable runs in a working folder of its own.
function(qx_add_test_suite name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;THREADS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${workdir})
  set(common WORKING_DIRECTORY ${workdir} DISCOVERY_TIMEOUT 120)
  set(env ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name} ${common} TEST_FILTER "*Integration.*:*Integration/*"
      PROPERTIES LABELS integration ${env})
  gtest_discover_tests(${name} ${common} TEST_FILTER "*Gui.*:*Gui/*"
      PROPERTIES LABELS gui ${env})
  # A suite, also as instantiated with a prefix (Prefix/Suite.Test/N).
  set(threads "")
  foreach(suite IN LISTS A_THREADS)
    string(APPEND threads ":${suite}.*:*/${suite}.*")
  endforeach()
  gtest_discover_tests(${name} ${common} TEST_FILTER "-*Integration.*:*Integration/*:*Gui.*:*Gui/*${threads}"
      PROPERTIES LABELS unit ${env})
  if(A_THREADS)
    # Discovery takes one label only; a file ctest reads after the discovered
    # tests gives these their second.
    string(SUBSTRING "${threads}" 1 -1 threads)
    gtest_discover_tests(${name} ${common} TEST_FILTER "${threads}" TEST_LIST ${name}_THREAD_TESTS
        PROPERTIES LABELS unit ${env})
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_threads.cmake)
    file(WRITE ${labels} "set_tests_properties(\${${name}_THREAD_TESTS} PROPERTIES LABELS \"unit;threads\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  endif()
endfunction()

# qx_add_benchmark(<name> SOURCES ... [LIBS ...])
function(qx_add_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# qx_add_fuzz_target(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# One libFuzzer executable (only in a QX_SANITIZE=fuzzer build, see tests/fuzz).
# CORPUS is the folder of committed seeds, relative to the calling folder. A ctest
# "fuzz_<name>" (label fuzz) runs it for QX_FUZZ_SECONDS; any finding fails it and
# leaves the input in <build>/tests/fuzz/artifacts/.
set(QX_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz target runs under ctest")
function(qx_add_fuzz_target name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT A_CORPUS)
    message(FATAL_ERROR "qx_add_fuzz_target(${name}): CORPUS is required")
  endif()
  get_filename_component(seeds ${A_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qx_fuzz ${name})
  # New inputs go to a corpus in the build folder; the committed seeds stay as they are.
  set(corpus ${CMAKE_BINARY_DIR}/tests/fuzz/corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/tests/fuzz/artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME fuzz_${name}
    COMMAND ${name} -max_total_time=${QX_FUZZ_SECONDS} -timeout=10 -print_final_stats=1
            -artifact_prefix=${artifacts}/${name}- ${corpus} ${seeds})
  math(EXPR limit "${QX_FUZZ_SECONDS} + 300")
  set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

# qx_add_api_library(<name> SOURCE <file> CORE <static target> DEFINE <macro>
#                    HEADERS <paths under api/>...)
# A shared API library that exports its class only: the static core goes in
# with its symbols hidden. Installed with its headers (each to the folder it
# has under api/) and a CMake package, found with find_package(<name>).
function(qx_add_api_library name)
  cmake_parse_arguments(A "" "SOURCE;CORE;DEFINE" "HEADERS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCE})
  add_library(${name}::${name} ALIAS ${name})
  target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:${A_CORE}>)
  target_compile_definitions(${name} PRIVATE ${A_DEFINE})
  target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/api>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # clang keeps its sanitizer runtime in the executable, so a sanitized library
  # leaves those symbols for the program to supply.
  if(NOT (QX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}
      EXPORT_NAME ${name})

  install(TARGETS ${name} EXPORT ${name}Targets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  list(TRANSFORM A_HEADERS PREPEND api/)
  qx_install_package(${name} HEADERS ${A_HEADERS} BASE api)
endfunction()

# qx_generate_dispatch_tables(<target> LIBRARY <name> IMP <class> INTERFACES <headers>...
#                             ROWS <file> [REQUESTS <file>] [CALLBACKS <header>])
# A library's dispatch rows (and its ordinary requests) from the kernel's package
# table, made at build time in the calling library's own build folder: ROWS and
# REQUESTS are paths under <build folder>/generated, which <target> takes as an
# include folder (public: the library's own headers include them). The callbacks of
# the library's routes are checked against INTERFACES, and the rows of CALLBACKS
# against the routes' shapes (headers of the calling folder).
function(qx_generate_dispatch_tables target)
  cmake_parse_arguments(A "" "LIBRARY;IMP;ROWS;REQUESTS;CALLBACKS" "INTERFACES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(catalogue ${PROJECT_SOURCE_DIR}/api/kernel/catalogue)
  set(script ${catalogue}/gen_packages.py)
  list(TRANSFORM A_INTERFACES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(outputs ${out}/${A_ROWS})
  set(args --library ${A_LIBRARY} --imp ${A_IMP} --rows ${out}/${A_ROWS} --interfaces ${A_INTERFACES})
  set(inputs ${A_INTERFACES})
  if(A_REQUESTS)
    list(APPEND outputs ${out}/${A_REQUESTS})
    list(APPEND args --requests ${out}/${A_REQUESTS})
  endif()
  if(A_CALLBACKS)
    list(APPEND args --callbacks ${CMAKE_CURRENT_SOURCE_DIR}/${A_CALLBACKS})
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${A_CALLBACKS})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${script} ${args}
    DEPENDS ${script} ${catalogue}/PackageTable.txt
            ${PROJECT_SOURCE_DIR}/api/records/catalogue/gen_fields.py
            ${PROJECT_SOURCE_DIR}/api/records/catalogue/FieldCatalogue.txt ${inputs}
    COMMENT "Generating the ${A_LIBRARY} dispatch tables"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${out}>)
endfunction()

# qx_install_package(<name> HEADERS <paths>... BASE <folder> [DEPENDENCIES <line>...])
# The CMake package of target <name>, installed with install(TARGETS ... EXPORT
# <name>Targets) before: its headers (each to the folder it has under BASE, a
# folder of the source tree), <name>Targets.cmake, <name>Config.cmake (with the
# find_dependency lines given) and the version file.
function(qx_install_package name)
  cmake_parse_arguments(A "" "BASE" "HEADERS;DEPENDENCIES" ${ARGN})
  foreach(header IN LISTS A_HEADERS)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/${A_BASE} ${PROJECT_SOURCE_DIR}/${header})
    get_filename_component(folder ${relative} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
  endforeach()
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${package_dir})
  set(QX_API_NAME ${name})
  list(JOIN A_DEPENDENCIES "\n" QX_API_DEPENDENCIES)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ApiConfig.cmake.in
      ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake
      VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}Config.cmake
      ${CMAKE_CURRENT_BINARY_DIR}/${name}ConfigVersion.cmake DESTINATION ${package_dir})
endfunction()
