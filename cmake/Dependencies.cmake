# Every outside library is found once here, so that all folders name the same targets.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(GTest REQUIRED)
include(GoogleTest)
find_package(benchmark QUIET)

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TBB REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options filesystem system thread date_time chrono iostreams random regex)
find_package(OpenMP REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(XercesC REQUIRED)

# CGAL is header-only; include it in few translation units.
set(CGAL_DO_NOT_WARN_ABOUT_CMAKE_BUILD_TYPE TRUE)
set(CGAL_DATA_DIR ${CMAKE_BINARY_DIR})
find_package(CGAL REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Xml XmlPatterns Svg Test Concurrent OpenGL)
# Qt's test module puts the build folder into every unit that links it (for QFINDTESTDATA,
# which nothing here uses); without it a clone in another folder shares the compiler cache.
get_target_property(_mw_qttest_defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(_mw_qttest_defs)
  list(FILTER _mw_qttest_defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
  set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_mw_qttest_defs}")
endif()
find_package(Qt5WebKitWidgets QUIET)
find_package(Qt5NetworkAuth 5.15 REQUIRED)
find_package(LibXml2 REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale libswresample)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
if(NOT TARGET PkgConfig::LIBARCHIVE)
  pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
endif()
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
pkg_check_modules(LOG4CPLUS REQUIRED IMPORTED_TARGET log4cplus)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)

# 3D-mouse client library of the spacenavd daemon (pkg-config file under /usr/share).
find_path(SPNAV_INCLUDE_DIR spnav.h REQUIRED)
find_library(SPNAV_LIBRARY spnav REQUIRED)
add_library(mw_spnav INTERFACE)
target_include_directories(mw_spnav SYSTEM INTERFACE ${SPNAV_INCLUDE_DIR})
target_link_libraries(mw_spnav INTERFACE ${SPNAV_LIBRARY})
add_library(MW::Spnav ALIAS mw_spnav)

# OpenMesh ships no CMake package on Debian.
find_path(OPENMESH_INCLUDE_DIR OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh REQUIRED)
find_library(OPENMESH_CORE_LIBRARY OpenMeshCore REQUIRED)
find_library(OPENMESH_TOOLS_LIBRARY OpenMeshTools REQUIRED)
add_library(mw_openmesh INTERFACE)
target_include_directories(mw_openmesh SYSTEM INTERFACE ${OPENMESH_INCLUDE_DIR})
target_link_libraries(mw_openmesh INTERFACE ${OPENMESH_TOOLS_LIBRARY} ${OPENMESH_CORE_LIBRARY})
target_compile_definitions(mw_openmesh INTERFACE _USE_MATH_DEFINES)
add_library(OpenMesh::OpenMesh ALIAS mw_openmesh)

# Dense LAPACK through LAPACKE over OpenBLAS.
find_library(LAPACKE_LIBRARY lapacke REQUIRED)
find_library(OPENBLAS_LIBRARY openblas REQUIRED)
add_library(mw_lapack INTERFACE)
target_link_libraries(mw_lapack INTERFACE ${LAPACKE_LIBRARY} ${OPENBLAS_LIBRARY})
add_library(MW::Lapack ALIAS mw_lapack)

# Sparse direct solvers from SuiteSparse.
find_path(SUITESPARSE_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY cholmod REQUIRED)
find_library(UMFPACK_LIBRARY umfpack REQUIRED)
find_library(SPQR_LIBRARY spqr)
find_library(SUITESPARSECONFIG_LIBRARY suitesparseconfig REQUIRED)
add_library(mw_suitesparse INTERFACE)
target_include_directories(mw_suitesparse SYSTEM INTERFACE ${SUITESPARSE_INCLUDE_DIR})
target_link_libraries(mw_suitesparse INTERFACE ${CHOLMOD_LIBRARY} ${UMFPACK_LIBRARY} ${SUITESPARSECONFIG_LIBRARY})
if(SPQR_LIBRARY)
  target_link_libraries(mw_suitesparse INTERFACE ${SPQR_LIBRARY})
endif()
add_library(MW::SuiteSparse ALIAS mw_suitesparse)

# Ray tracing kernels: picks in the graphics layer go through them.
find_package(embree 3 REQUIRED)
