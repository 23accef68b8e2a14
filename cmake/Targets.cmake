# Helpers that give every deliverable, test and benchmark the same shape.

set(MW_WARNINGS -Wall -Wextra)

# Libraries and programs compile their sources in batches: most of their time goes to the
# same headers, parsed once a batch instead of once a file.
option(MW_UNITY "Compile the sources of each library and program in batches" ON)
set(MW_UNITY_BATCH 8 CACHE STRING "Sources per batch")
# Per target (MW_UNITY_BATCH_<target>): libraries and test programs whose sources share most
# of their headers compile faster in batches twice the size (measured; for others it gains nothing).
foreach(_mw_target liblibviewkit liblibmanipkit liblibmeshfiles kvx_graphics liblibtgs liblibappcore
        liblibbasicutil liblibcreatespace liblibeditspace liblibhomespace liblibuiframe manipkit_test
        ViewKitDialogsTest)
  set(MW_UNITY_BATCH_${_mw_target} 16 CACHE STRING "Sources per batch of ${_mw_target}")
endforeach()
set(MW_TEST_OPTIMIZE "$<$<CONFIG:Release>:-O0>" CACHE STRING "Extra compile options of the test programs")
# The system headers that most units parse (standard library, Qt, Boost, TBB, the test
# framework) are compiled once: for each library of several units, and once for each group of
# test and benchmark programs that compile with the same flags.
option(MW_PCH "Precompile the common system headers" ON)

# Sources compiled on their own: they define file-local helpers under names that other sources
# of their program use too, or set up the test environment once per program.
set(MW_UNITY_SEPARATE
  platform/kvx/Intern.cpp
  platform/spacemouse/Q3DxDevice.cpp
  platform/torvel/BoundaryDefect.cpp
  src/graphics/objects/ZvmPrimitiveNode.cpp
  src/graphics/objects/ZvmShapeNodes.cpp
  src/io/exchange/ObjParser.cpp
  src/retopology/src/FieldStages.cpp
  src/retopology/src/GeodesicEstimation.cpp
  src/retopology/src/MSC/MSCFixNonQuadCell.cpp
  src/retopology/src/MSC/MSCLocalTransformation.cpp
  src/retopology/src/MSC/MSCPersistenceSimplification.cpp
  src/retopology/src/Parameterization.cpp
  src/retopology/src/SolverImpl.cpp
  src/retopology/src/SolverLMA.cpp
  src/retopology/src/Tess/FeatureLineIsolatedCurve.cpp
  src/retopology/src/UtilRetopo.cpp
  src/topology/StlReader.cpp
  src/topology/TorVelUtilityFaces.cpp
  src/app/libeditspace/canvassettings.cpp
  tests/algorithm/repair/PlanarTest.cpp
  tests/graphics/tools/DefectManagerTest.cpp
  tests/graphics/tools/selection/PointToolTest.cpp
  tests/io/exchange/PlyLoaderTest.cpp
  tests/io/exchange/StlLoaderTest.cpp
  tests/io/exchange/WbxExchangeTest.cpp
)

function(_mw_batch target)
  if(MW_UNITY)
    set(size ${MW_UNITY_BATCH})
    if(MW_UNITY_BATCH_${target})
      set(size ${MW_UNITY_BATCH_${target}})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    set_property(GLOBAL APPEND PROPERTY _MW_BATCHED_TARGETS ${target})
  endif()
endfunction()

# Called once every folder is read, since other folders add sources to some libraries.
function(mw_separate_units)
  get_property(targets GLOBAL PROPERTY _MW_BATCHED_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(src IN LISTS sources)
      if(src MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${path}")
      if(rel IN_LIST MW_UNITY_SEPARATE)
        set_source_files_properties("${path}" DIRECTORY "${dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

function(_mw_pch_candidate target kind)
  if(MW_PCH)
    set_property(TARGET ${target} PROPERTY MW_PCH_KIND ${kind})
    set_property(GLOBAL APPEND PROPERTY _MW_PCH_TARGETS ${target})
  endif()
endfunction()

# Every target whose headers <target> compiles against: its links and what they pass on.
function(_mw_linked_targets target out)
  set(stack ${target})
  set(seen "")
  while(stack)
    list(POP_FRONT stack t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    # The target's own links, then what each of them passes on to its users' compiles.
    if(t STREQUAL target)
      get_target_property(libs ${t} LINK_LIBRARIES)
    else()
      get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    endif()
    if(NOT libs)
      set(libs "")
    endif()
    foreach(lib IN LISTS libs)
      if(lib MATCHES "\\$<" OR NOT TARGET ${lib})
        continue()
      endif()
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      list(APPEND stack ${lib})
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# The number of units a target compiles, with its sources batched.
function(_mw_unit_count target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(batched 0)
  set(alone 0)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "\\$<")
      continue()
    endif()
    # Set on the absolute path by mw_separate_units.
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
    get_source_file_property(skip "${path}" DIRECTORY "${dir}" SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT MW_UNITY)
      math(EXPR alone "${alone} + 1")
    else()
      math(EXPR batched "${batched} + 1")
    endif()
  endforeach()
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size ${MW_UNITY_BATCH})
  endif()
  math(EXPR units "${alone} + (${batched} + ${size} - 1) / ${size}")
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    math(EXPR units "${units} + 1")
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# Called once every folder is read. A library of several units precompiles its own headers;
# test and benchmark programs, mostly one unit each, share one precompiled header per group of
# programs whose macros and options are the same (a header compiled under other macros would be
# refused by the compiler and parsed as text).
# Loose: which Qt and Boost libraries a program links, Boost's switch of automatic linking (used
# by other compilers only), a portability switch of the math header, the test framework's thread
# switch (the same for every test program; benchmarks precompile none of its headers) and TBB's
# checks of a Debug build; every program of a group gets all of them alike.
set(_MW_PCH_LOOSE_MACROS "^(QT_(CONCURRENT|GUI|NETWORK|NETWORKAUTH|OPENGL|SVG|TESTLIB|WEBKIT|WEBKITWIDGETS|WIDGETS|XML)_LIB|BOOST_[A-Z_]+_DYN_LINK|BOOST_ALL_NO_LIB|_USE_MATH_DEFINES|\\$<\\$<CONFIG:DEBUG>:TBB_USE_DEBUG>|-DGTEST_HAS_PTHREAD=1)$")
function(mw_precompile_headers)
  if(NOT MW_PCH)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY _MW_PCH_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} MW_PCH_KIND)
    _mw_linked_targets(${target} linked)
    set(modules "")
    get_target_property(flags ${target} COMPILE_DEFINITIONS)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(APPEND flags ${options})
    foreach(t IN LISTS linked)
      if(t MATCHES "^Qt5::(.*)$")
        list(APPEND modules ${CMAKE_MATCH_1})
      endif()
      if(NOT t STREQUAL target)
        get_target_property(defs ${t} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(options ${t} INTERFACE_COMPILE_OPTIONS)
        list(APPEND flags ${defs} ${options})
      endif()
    endforeach()
    list(FILTER flags EXCLUDE REGEX "-NOTFOUND$")
    list(REMOVE_DUPLICATES flags)
    list(SORT flags)
    set(headers pch/Std.h)
    if("TBB::tbb" IN_LIST linked)
      list(APPEND headers pch/Tbb.h)
    endif()
    if("Core" IN_LIST modules)
      list(APPEND headers pch/Toolkit.h pch/QtCore.h)
    endif()
    if("Gui" IN_LIST modules)
      list(APPEND headers pch/QtGui.h)
    endif()
    if("Widgets" IN_LIST modules)
      list(APPEND headers pch/QtWidgets.h)
    endif()
    if(kind STREQUAL "test")
      list(APPEND headers pch/Test.h)
    endif()
    set(entries "")
    foreach(h IN LISTS headers)
      list(APPEND entries "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
    endforeach()
    # Included by name, so the generated header holds no path of this checkout.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
    # A header with Qt costs about four units' parsing to precompile, one without about two.
    if("Core" IN_LIST modules)
      set(least 6)
    else()
      set(least 3)
    endif()
    if(kind STREQUAL "library")
      # In the sanitizer build the toolkit's shared header takes about twenty seconds to
      # compile and saves about two seconds a unit: even the eight units of the largest such
      # library compile faster without it.
      if(SANITIZE AND "Core" IN_LIST modules)
        continue()
      endif()
      _mw_unit_count(${target} units)
      if(units GREATER_EQUAL least)
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS "${entries}")
      endif()
      continue()
    endif()
    # The sanitizer stage builds a few programs only: a header shared with others would bring
    # the owner's libraries into it.
    if(SANITIZE)
      continue()
    endif()
    # A program's meta-object unit is mostly empty: loading the header would cost more.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(bindir ${target} BINARY_DIR)
      set_source_files_properties("${bindir}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # Programs share a header only when every macro and option they compile with is the same.
    # Macros that none of the precompiled headers tests (which Qt and Boost libraries a program
    # links, a portability switch of the math header) are left out of the comparison, and every
    # program of a group gets all of them below, so that the header is valid for each.
    set(loose ${flags})
    list(FILTER loose INCLUDE REGEX "${_MW_PCH_LOOSE_MACROS}")
    list(FILTER flags EXCLUDE REGEX "${_MW_PCH_LOOSE_MACROS}")
    # Warning switches have no bearing on whether the compiler takes a precompiled header.
    list(FILTER flags EXCLUDE REGEX "^-W")
    # Programs of the same macros and options share one header whatever else they link: it holds
    # the headers that any of them would get (compiling one costs more than what the few more
    # headers cost the units that do not use them).
    # TBB's headers only for programs that link it: some of their inline code calls the library.
    set(tbb OFF)
    if("pch/Tbb.h" IN_LIST headers)
      set(tbb ON)
    endif()
    string(MD5 group "${kind}|${flags}|${tbb}")
    _mw_unit_count(${target} units)
    get_property(count GLOBAL PROPERTY _MW_PCH_UNITS_${group})
    if(NOT count)
      set(count 0)
      set_property(GLOBAL APPEND PROPERTY _MW_PCH_GROUPS ${group})
    endif()
    math(EXPR count "${count} + ${units}")
    set_property(GLOBAL PROPERTY _MW_PCH_UNITS_${group} ${count})
    set_property(GLOBAL APPEND PROPERTY _MW_PCH_MEMBERS_${group} ${target})
    set_property(GLOBAL APPEND PROPERTY _MW_PCH_LOOSE_${group} ${loose})
    set_property(GLOBAL APPEND PROPERTY _MW_PCH_HEADERS_${group} ${headers})
    set_property(TARGET ${target} PROPERTY _MW_PCH_HEADERS "${headers}")
  endforeach()
  # Smaller groups parse their headers as before.
  get_property(groups GLOBAL PROPERTY _MW_PCH_GROUPS)
  foreach(group IN LISTS groups)
    get_property(count GLOBAL PROPERTY _MW_PCH_UNITS_${group})
    get_property(wanted GLOBAL PROPERTY _MW_PCH_HEADERS_${group})
    # The group's headers in the order of every single program's list.
    set(headers "")
    foreach(h IN ITEMS pch/Std.h pch/Tbb.h pch/Toolkit.h pch/QtCore.h pch/QtGui.h pch/QtWidgets.h pch/Test.h)
      if(h IN_LIST wanted)
        list(APPEND headers ${h})
      endif()
    endforeach()
    if("pch/QtCore.h" IN_LIST headers)
      set(least 6)
    else()
      set(least 3)
    endif()
    if(count LESS least)
      continue()
    endif()
    set(entries "")
    foreach(h IN LISTS headers)
      list(APPEND entries "$<$<COMPILE_LANGUAGE:CXX>:<${h}>>")
    endforeach()
    get_property(members GLOBAL PROPERTY _MW_PCH_MEMBERS_${group})
    get_property(loose GLOBAL PROPERTY _MW_PCH_LOOSE_${group})
    if(loose)
      list(REMOVE_DUPLICATES loose)
      foreach(target IN LISTS members)
        target_compile_definitions(${target} PRIVATE ${loose})
      endforeach()
    endif()
    # The header is compiled by the program that needs the most of it; the Qt modules' folders
    # that it lacks are added to its own.
    set(owner "")
    set(most -1)
    foreach(target IN LISTS members)
      get_target_property(own ${target} _MW_PCH_HEADERS)
      list(LENGTH own n)
      if(n GREATER most)
        set(owner ${target})
        set(most ${n})
        set(owned "${own}")
      endif()
    endforeach()
    list(REMOVE_ITEM members ${owner})
    foreach(module IN ITEMS Gui Widgets)
      if("pch/Qt${module}.h" IN_LIST headers AND NOT "pch/Qt${module}.h" IN_LIST owned)
        target_include_directories(${owner} SYSTEM PRIVATE
          $<TARGET_PROPERTY:Qt5::${module},INTERFACE_INCLUDE_DIRECTORIES>)
      endif()
    endforeach()
    set_property(TARGET ${owner} PROPERTY PRECOMPILE_HEADERS "${entries}")
    foreach(target IN LISTS members)
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    endforeach()
  endforeach()
endfunction()

# Macros that carry absolute paths (source, build and data folders, plug-in files) are given
# only to the sources that use them, directly or through a header of the tests: on every other
# unit the compiler command stays the same in any checkout, so the compiler cache of one clone
# serves another, and those units can be compiled together.
function(_mw_uses_macro file names out)
  string(MD5 key "${names}|${file}")
  get_property(known GLOBAL PROPERTY _MW_MACRO_SCAN_${key} SET)
  if(known)
    get_property(found GLOBAL PROPERTY _MW_MACRO_SCAN_${key})
    set(${out} "${found}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _MW_MACRO_SCAN_${key} "")
  set(found "")
  if(EXISTS "${file}")
    file(READ "${file}" text)
    foreach(name IN LISTS names)
      string(FIND "${text}" "${name}" at)
      if(at GREATER -1)
        list(APPEND found ${name})
      endif()
    endforeach()
    get_filename_component(dir "${file}" DIRECTORY)
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" header "${line}")
      foreach(base IN ITEMS "${dir}" "${PROJECT_SOURCE_DIR}")
        set(candidate "${base}/${header}")
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
          get_filename_component(candidate "${candidate}" ABSOLUTE)
          if(candidate MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)/")
            _mw_uses_macro("${candidate}" "${names}" nested)
            list(APPEND found ${nested})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
  endif()
  set_property(GLOBAL PROPERTY _MW_MACRO_SCAN_${key} "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The machine's BLAS picks its kernels by processor, and their rounding differs (AVX-512
# kernels against AVX2 ones). The retopology layouts are sensitive to the last bits of their
# solves, so tests run with one kernel family that every x86-64 processor of the last decade has.
set(MW_TEST_BLAS_ENV "")
if(EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo _mw_flags REGEX "^flags" LIMIT_COUNT 1)
  if(_mw_flags MATCHES " avx ")
    set(MW_TEST_BLAS_ENV OPENBLAS_CORETYPE=Sandybridge)
  elseif(_mw_flags MATCHES " pni ")
    set(MW_TEST_BLAS_ENV OPENBLAS_CORETYPE=Prescott)
  endif()
endif()

# mw_source_definitions(<target> NAME=VALUE ...)
function(mw_source_definitions target)
  set(names "")
  foreach(def IN LISTS ARGN)
    string(REGEX REPLACE "=.*" "" name "${def}")
    list(APPEND names ${name})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(all_used "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx|h|hpp)$" OR src MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${dir}")
    _mw_uses_macro("${path}" "${names}" used)
    if(NOT used)
      continue()
    endif()
    get_source_file_property(have "${src}" COMPILE_DEFINITIONS)
    if(NOT have)
      set(have "")
    endif()
    foreach(def IN LISTS ARGN)
      string(REGEX REPLACE "=.*" "" name "${def}")
      # A source may belong to several programs of its folder, each with its own value.
      set(gated "$<$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>:${def}>")
      if(name IN_LIST used AND NOT gated IN_LIST have)
        list(APPEND have "${gated}")
      endif()
    endforeach()
    set_source_files_properties("${src}" PROPERTIES COMPILE_DEFINITIONS "${have}")
    list(APPEND all_used ${used})
  endforeach()
  # The meta-object code of the program's headers is compiled in one generated unit.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc AND all_used)
    set(defs "")
    foreach(def IN LISTS ARGN)
      string(REGEX REPLACE "=.*" "" name "${def}")
      if(name IN_LIST all_used)
        list(APPEND defs "${def}")
      endif()
    endforeach()
    set(mocs "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp")
    get_source_file_property(have "${mocs}" COMPILE_DEFINITIONS)
    if(have)
      list(APPEND defs ${have})
      list(REMOVE_DUPLICATES defs)
    endif()
    set_source_files_properties("${mocs}" PROPERTIES COMPILE_DEFINITIONS "${defs}")
  endif()
endfunction()

set(MW_PATH_DEFINITIONS
  MW_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
  MW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  MW_BINARY_DIR="${CMAKE_BINARY_DIR}")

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
  _mw_batch(${name})
  _mw_pch_candidate(${name} library)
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

# Programs of many short cases run as one process each: starting a test program (loading its
# libraries, the application object) costs more than most of their cases. The others run one
# process per case: their cases are long, or set process-wide state another case must not see.
set(MW_TEST_ONE_PROCESS
  ZVBufferTest algorithm_defects_tests TaskFrameworkTest WebServicesClientAuthenticatorTest
  NetworkHelperTest basicutil_compress_tests basicutil_wait_tests createspace_workflow_tests
  test_photoscene createspace_photopage_tests EditSpaceWidgetsTest EditSpacePluginTest
  CloudSessionTest createspace_photopage_cloud_tests EditSpaceToolsTest EditSpaceDiffAnalysisTest
  homespace_thumbnail_tests EditSpaceToolCommandsTest EditSpaceAnalysisTest
  homespace_cloudlist_tests manipkit_test PrintSettingsFlyoutTest MeshGraphicsViewRingsTest
  CanvasStatesTest common_types_test common_imageio_test core_kernel_tests MeshGraphicsViewTest
  scenenodes_test tgs_core_test tgs_render_test NavigationMathTest tgs_tools_input_test
  tgs_tools_test tgs_regions_test tgs_edit_test SurfaceToolsTest test_io_exchange
  test_package_documents test_package_roundtrip objects_address_tests DravikTest kvx_objects_test
  kvx_devices_test kvx_scene_test test_kxgeom test_pkz SpaceMouseTest torvel_tests test_wbx
  test_retopo_solvers test_retopo_pipeline test_retopo_fields test_retopo_msc test_retopo_nonquad
  test_retopo_tess_cutting test_retopo_feature_cutting ZVMConverterProcessTest topology_tests
)

# Two warnings are false alarms in test programs: GoogleTest's assertion macros are written to
# stand safely under an if without braces (dangling-else), and a fixture in a source's anonymous
# namespace is flagged as soon as the batched build includes that source into another
# (subobject-linkage). Left on, they made up nine in ten of a cold build's warnings.
set(MW_TEST_WARNINGS ${MW_WARNINGS} -Wno-dangling-else -Wno-subobject-linkage)

# Compiles a test program's (or shared test sources') units as test units compile: unoptimised,
# in batches, in a precompiled-header group of the test kind; links the test framework.
function(_mw_test_compile target)
  target_compile_options(${target} PRIVATE ${MW_TEST_WARNINGS} ${MW_TEST_OPTIMIZE})
  mw_source_definitions(${target} ${MW_PATH_DEFINITIONS})
  _mw_batch(${target})
  _mw_pch_candidate(${target} test)
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main Threads::Threads)
endfunction()

# mw_test(<name> SOURCES ... [LINKS ...] [QT] [ONE_PROCESS] [LABELS ...] [ENV ...] [COST <seconds>]
#         [TIMEOUT <seconds>])
# A GoogleTest program, its cases discovered by CTest when the tests run.
# ONE_PROCESS: the program runs as one CTest test, all its cases in one process (as the
# programs of MW_TEST_ONE_PROCESS).
# Tests see MW_TEST_DATA_DIR (tests/data), MW_SOURCE_DIR and MW_BINARY_DIR.
# COST: about how long its longest cases take; CTest starts the costliest programs first, so
# that a fresh checkout (no timings of earlier runs) does not end on one long case.
# TIMEOUT: when a case is stopped as hung; unless given, fifteen times its COST (a machine loaded
# several times over slows a long case that much), and at least 600 s.
# PROCESSORS: how many processors its long cases keep busy (the engine programs on several
# threads); CTest runs no more such processors than it has slots beside one another.
function(mw_test name)
  cmake_parse_arguments(A "QT;ONE_PROCESS" "COST;TIMEOUT;PROCESSORS" "SOURCES;LINKS;LABELS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
    if(A_COST)
      math(EXPR loaded "15 * ${A_COST}")
      if(loaded GREATER A_TIMEOUT)
        set(A_TIMEOUT ${loaded})
      endif()
    endif()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "\$ORIGIN/../lib")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  # The code under test is optimised in its libraries (and so are the test support libraries);
  # the test programs themselves compile about a quarter faster unoptimised.
  _mw_test_compile(${name} ${A_LINKS})
  set(env QT_QPA_PLATFORM=offscreen LC_ALL=C ${MW_TEST_BLAS_ENV} ${A_ENV})
  if(A_ONE_PROCESS OR name IN_LIST MW_TEST_ONE_PROCESS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT})
    if(A_COST)
      set_tests_properties(${name} PROPERTIES COST ${A_COST})
    endif()
    if(A_PROCESSORS)
      set_tests_properties(${name} PROPERTIES PROCESSORS ${A_PROCESSORS})
    endif()
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # Properties go on the discovered cases from a script of our own: list values (several
  # variables, several labels) do not survive the discovery's own property passing.
  set(cost "")
  if(A_COST)
    set(cost "  set_tests_properties(\${${name}_TESTS} PROPERTIES COST ${A_COST})\n")
  endif()
  if(A_PROCESSORS)
    string(APPEND cost "  set_tests_properties(\${${name}_TESTS} PROPERTIES PROCESSORS ${A_PROCESSORS})\n")
  endif()
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==] LABELS [==[${A_LABELS}]==] TIMEOUT ${A_TIMEOUT})\n"
    "${cost}"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# mw_test_support(<name> SOURCES ... [LINKS ...]): sources that several test programs share,
# compiled once as the programs compile theirs; a program lists $<TARGET_OBJECTS:<name>>.
function(mw_test_support name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  _mw_test_compile(${name} ${A_LINKS})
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
  mw_source_definitions(${name} ${MW_PATH_DEFINITIONS})
  _mw_batch(${name})
  _mw_pch_candidate(${name} bench)
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark Threads::Threads)
endfunction()

# mw_converter_beside(<target>): the real converter linked beside the program, which finds it
# there. One link target per output folder, so parallel builds never make the link twice at once.
function(mw_converter_beside target)
  if(NOT TARGET ZVMConverter)
    return()
  endif()
  get_target_property(_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  get_filename_component(_folder ${_dir} NAME)
  set(_link mw_converter_link_${_folder})
  if(NOT TARGET ${_link})
    add_custom_target(${_link}
      COMMAND ${CMAKE_COMMAND} -E create_symlink ../bin/ZVMConverter ${_dir}/ZVMConverter
      VERBATIM)
    add_dependencies(${_link} ZVMConverter)
  endif()
  add_dependencies(${target} ${_link})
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

# mw_test_aids(<target>): with MW_TEST_AIDS, the target's sources that mention MW_TEST_AIDS are
# compiled with it defined (the testing aids they hold); the others are left as they are.
function(mw_test_aids target)
  if(MW_TEST_AIDS)
    mw_source_definitions(${target} MW_TEST_AIDS)
  endif()
endfunction()

# mw_write_link_table(<file> <folder> ...): writes, for every target defined in the given source
# folders (relative to the source root) and below, a line "name<TAB>type<TAB>folder<TAB>links" (the targets among its
# LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES built here, separated by ";"), for the layer check to hold
# against its table of allowed links.
function(mw_write_link_table file)
  set(lines "")
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${dir}")
    set(listed FALSE)
    foreach(top IN LISTS ARGN)
      if(folder STREQUAL top OR folder MATCHES "^${top}/")
        set(listed TRUE)
      endif()
    endforeach()
    if(NOT listed)
      continue()
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(links "")
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(values ${target} ${property})
        if(NOT values)
          continue()
        endif()
        foreach(value IN LISTS values)
          # $<LINK_ONLY:x> and other wrapped names: the name inside.
          string(REGEX REPLACE "^\\$<[A-Z_]+:([^>]+)>$" "\\1" value "${value}")
          if(TARGET "${value}")
            get_target_property(aliased ${value} ALIASED_TARGET)
            if(aliased)
              set(value ${aliased})
            endif()
            get_target_property(imported ${value} IMPORTED)
            if(NOT imported)
              list(APPEND links ${value})
            endif()
          endif()
        endforeach()
      endforeach()
      list(REMOVE_DUPLICATES links)
      list(JOIN links ";" joined)
      string(APPEND lines "${target}\t${type}\t${folder}\t${joined}\n")
    endforeach()
  endwhile()
  file(WRITE "${file}" "${lines}")
endfunction()
