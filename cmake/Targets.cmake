# Helpers that give every deliverable, test and benchmark the same shape.

set(MW_WARNINGS -Wall -Wextra)

# mw_library(<name> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...] [QT])
# A shared library; a name that starts with "lib" is used as the file name as it stands
# (libQvrlZvCommon -> libQvrlZvCommon.so, liblibmeshmodel -> liblibmeshmodel.so),
# any other name gets the usual prefix (kvx -> libkvx.so).
function(mw_library name)
  cmake_parse_arguments(A "QT" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  if(name MATCHES "^lib")
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  target_compile_options(${name} PRIVATE ${MW_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LINKS} PRIVATE ${A_PRIVATE_LINKS})
endfunction()

# mw_plugin(<name> ...): a workspace plug-in, loaded at run time as lib<name>.so.
function(mw_plugin name)
  mw_library(${name} ${ARGN})
endfunction()

# mw_executable(<name> SOURCES ... [LINKS ...] [QT])
function(mw_executable name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "\$ORIGIN/../lib"
    INSTALL_RPATH "\$ORIGIN/../lib")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  target_compile_options(${name} PRIVATE ${MW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
endfunction()

# mw_test(<name> SOURCES ... [LINKS ...] [QT] [LABELS ...] [ENV ...])
# A GoogleTest program, its cases discovered by CTest when the tests run.
# Tests see MW_TEST_DATA_DIR (tests/data), MW_SOURCE_DIR and MW_BINARY_DIR.
function(mw_test name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "\$ORIGIN/../lib")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  target_compile_options(${name} PRIVATE ${MW_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    MW_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    MW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    MW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gmock GTest::gtest_main Threads::Threads)
  set(env QT_QPA_PLATFORM=offscreen LC_ALL=C ${A_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # Properties go on the discovered cases from a script of our own: list values (several
  # variables, several labels) do not survive the discovery's own property passing.
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==] LABELS [==[${A_LABELS}]==] TIMEOUT 600)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# mw_bench(<name> SOURCES ... [LINKS ...]): a Google Benchmark program (never run as a test).
function(mw_bench name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "\$ORIGIN/../lib")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_compile_options(${name} PRIVATE ${MW_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    MW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark Threads::Threads)
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
macro(mw_add_subfolders)
  file(GLOB _mw_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _mw_children)
  foreach(_mw_child IN LISTS _mw_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_mw_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_mw_child}/CMakeLists.txt)
      add_subdirectory(${_mw_child})
    endif()
  endforeach()
endmacro()
