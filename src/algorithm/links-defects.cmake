# Libraries the defect detection and selection algorithms need.
foreach(_defects_lib liblibmeshmodel liblibkernelsvc liblibmeshweave torvel)
  if(TARGET ${_defects_lib})
    list(APPEND MESHOPS_PUBLIC_LINKS ${_defects_lib})
  endif()
endforeach()
list(APPEND MESHOPS_PUBLIC_LINKS TBB::tbb Boost::thread Eigen3::Eigen)
list(APPEND MESHOPS_PRIVATE_LINKS CGAL::CGAL)
