# Libraries the repair algorithms need.
foreach(_repair_lib liblibmeshmodel liblibkernelsvc liblibmeshweave libQvrlZvCommon libQvrlZvImageIO torvel)
  if(TARGET ${_repair_lib})
    list(APPEND MESHOPS_PUBLIC_LINKS ${_repair_lib})
  endif()
endforeach()
list(APPEND MESHOPS_PUBLIC_LINKS TBB::tbb OpenMesh::OpenMesh Eigen3::Eigen)
list(APPEND MESHOPS_PRIVATE_LINKS CGAL::CGAL)
