# Libraries the UV mapper and the atlas kit need.
list(APPEND MESHOPS_PUBLIC_LINKS liblibmeshmodel liblibkernelsvc liblibmeshweave libQvrlZvCommon libQvrlZvImageIO torvel
     TBB::tbb OpenMesh::OpenMesh Eigen3::Eigen Boost::headers Boost::thread Boost::filesystem)
list(APPEND MESHOPS_PRIVATE_LINKS CGAL::CGAL)
