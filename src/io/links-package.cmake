# The package format and the mesh file service.
foreach(_dep liblibmeshmodel liblibmeshweave libQvrlZvCommon libQvrlZvImageIO pkz liblibphotoscene)
  if(TARGET ${_dep})
    list(APPEND MESHFILES_PUBLIC_LINKS ${_dep})
  endif()
endforeach()
list(APPEND MESHFILES_PUBLIC_LINKS Qt5::Core Qt5::Gui)
