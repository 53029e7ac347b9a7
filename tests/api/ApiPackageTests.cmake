# qx_add_api_package_tests(<library> CLASS <class> REQUEST <regex> CALLBACK <regex>
#                          HOST <program>)
# Two tests of an API library as its hosts see it: it exports its class only
# (two members matched by REQUEST and CALLBACK must be there), and a host
# program in host/ next to the caller finds the installed library with
# find_package and runs. In a sanitizer build the host links the same
# runtime, which must come first.
set(QX_API_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
function(qx_add_api_package_tests lib)
  cmake_parse_arguments(A "" "CLASS;REQUEST;CALLBACK;HOST" "" ${ARGN})
  add_test(NAME ${lib}ExportsOnlyItsClass
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${lib}> -DCLASS=${A_CLASS}
          "-DREQUEST=${A_REQUEST}" "-DCALLBACK=${A_CALLBACK}"
          -P ${QX_API_TEST_DIR}/CheckExports.cmake)
  set_tests_properties(${lib}ExportsOnlyItsClass PROPERTIES LABELS unit)

  get_directory_property(host_link_options LINK_OPTIONS)
  list(JOIN host_link_options " " host_link_flags)
  add_test(NAME ${lib}FindPackageIntegration
      COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          "-DHOST_LINK_FLAGS=${host_link_flags}"
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/host_package -DHOST=${A_HOST}
          -DHOST_SRC=${CMAKE_CURRENT_SOURCE_DIR}/host -DCXX=${CMAKE_CXX_COMPILER}
          -P ${QX_API_TEST_DIR}/HostPackage.cmake)
  # Every install of the build writes the one install_manifest.txt in it.
  set_tests_properties(${lib}FindPackageIntegration PROPERTIES LABELS integration
      RESOURCE_LOCK build_install)
endfunction()
