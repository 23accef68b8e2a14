# Exchange formats (OBJ, STL, PLY, the .wbx scene file and camera export).
list(APPEND MESHFILES_PRIVATE_LINKS wbx TBB::tbb Qt5::Core Qt5::Gui)
