# MuPDF as Debian ships it: static libmupdf plus its third-party libraries.
# Its pkg-config file omits harfbuzz and misreports the version, so the libraries are listed here.
find_path(MuPDF_INCLUDE_DIR mupdf/fitz.h)
find_library(MuPDF_LIBRARY NAMES mupdf)
find_library(MuPDF_THIRD_LIBRARY NAMES mupdf-third)

set(_mupdf_deps mujs gumbo openjp2 jbig2dec jpeg z freetype png16 brotlidec brotlicommon harfbuzz)
set(_mupdf_dep_paths)
foreach(_dep IN LISTS _mupdf_deps)
  find_library(MuPDF_DEP_${_dep} NAMES ${_dep})
  if(MuPDF_DEP_${_dep})
    list(APPEND _mupdf_dep_paths ${MuPDF_DEP_${_dep}})
  endif()
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MuPDF REQUIRED_VARS MuPDF_LIBRARY MuPDF_INCLUDE_DIR)

if(MuPDF_FOUND AND NOT TARGET MuPDF::MuPDF)
  find_package(Threads REQUIRED)
  add_library(MuPDF::MuPDF INTERFACE IMPORTED)
  set(_libs ${MuPDF_LIBRARY})
  if(MuPDF_THIRD_LIBRARY)
    list(APPEND _libs ${MuPDF_THIRD_LIBRARY})
  endif()
  list(APPEND _libs ${_mupdf_dep_paths} Threads::Threads)
  if(NOT WIN32)
    list(APPEND _libs m)
  endif()
  set_target_properties(MuPDF::MuPDF PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MuPDF_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_libs}")
endif()
