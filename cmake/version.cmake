# The one version of the program. project() sets it; everything else takes it
# from here: the Windows version record and manifest, the zip, the MSI, the
# .deb, the AppStream release and the tests' expectations.
#
#   TIPPOMAT_VERSION          1.0    the packages' version (Debian, AppStream)
#   TIPPOMAT_VERSION_TEXT     1.00   the version record's text: the minor
#                                    version always with two digits
#   TIPPOMAT_VERSION_NUMERIC  1.0.0  the MSI's product version (three numbers)
#   TIPPOMAT_VERSION_COMMAS   1,0,0,0  the version record's fixed numbers
set(TIPPOMAT_VERSION ${PROJECT_VERSION})
set(_major ${PROJECT_VERSION_MAJOR})
set(_minor ${PROJECT_VERSION_MINOR})
set(_patch ${PROJECT_VERSION_PATCH})
set(_tweak ${PROJECT_VERSION_TWEAK})
foreach(_part _minor _patch _tweak)
    if("${${_part}}" STREQUAL "")
        set(${_part} 0)
    endif()
endforeach()
if(_minor LESS 10)
    set(TIPPOMAT_VERSION_TEXT "${_major}.0${_minor}")
else()
    set(TIPPOMAT_VERSION_TEXT "${_major}.${_minor}")
endif()
if(NOT _patch EQUAL 0)
    string(APPEND TIPPOMAT_VERSION_TEXT ".${_patch}")
endif()
set(TIPPOMAT_VERSION_NUMERIC "${_major}.${_minor}.${_patch}")
set(TIPPOMAT_VERSION_COMMAS "${_major},${_minor},${_patch},${_tweak}")
set(TIPPOMAT_VERSION_MAJOR ${_major})
set(TIPPOMAT_VERSION_MINOR ${_minor})
set(TIPPOMAT_VERSION_PATCH ${_patch})
set(TIPPOMAT_VERSION_TWEAK ${_tweak})

# The date of this version's release, for the AppStream release and the
# Debian changelog (RFC 5322 form derived from it below).
set(TIPPOMAT_RELEASE_DATE 2026-12-13)

# For C++ (the tests check the version record against it) ...
configure_file(${CMAKE_CURRENT_LIST_DIR}/tippomat_version.h.in
               ${CMAKE_BINARY_DIR}/generated/tippomat_version.h @ONLY)
add_library(tippomat_version INTERFACE)
target_include_directories(tippomat_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
# ... and for the scripts that test the packages (sourced by bash).
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.env.in ${CMAKE_BINARY_DIR}/version.env @ONLY)
