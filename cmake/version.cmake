# The one version of the program, written once in project() as it shows
# everywhere: "1.00", the major version, a dot and the minor version with two
# digits, then a patch number when there is one (1.00.1). The same text is the
# version record's file and product version, the zip's and the MSI's names,
# the MSI's product version (so Apps & Features shows it), the .deb's
# version, the AppStream release, the manual page and the changelog.
#
#   TIPPOMAT_VERSION          1.00     the version, as above
#   TIPPOMAT_VERSION_COMMAS   1,0,0,0  the version record's fixed numbers
#   TIPPOMAT_VERSION_MAJOR/MINOR/PATCH/TWEAK  the numbers, without leading zeros
set(TIPPOMAT_VERSION ${PROJECT_VERSION})
if(NOT TIPPOMAT_VERSION MATCHES "^[0-9]+\\.[0-9][0-9](\\.[1-9][0-9]*)?$")
    message(FATAL_ERROR "project() version ${TIPPOMAT_VERSION}: write it as the program shows "
                        "it, MAJOR.MM or MAJOR.MM.PATCH (1.00, 1.00.1)")
endif()
foreach(_part MAJOR MINOR PATCH TWEAK)
    set(_value "${PROJECT_VERSION_${_part}}")
    if(_value STREQUAL "")
        set(_value 0)
    endif()
    math(EXPR TIPPOMAT_VERSION_${_part} "${_value}")  # "00" becomes 0
endforeach()
set(TIPPOMAT_VERSION_COMMAS
    "${TIPPOMAT_VERSION_MAJOR},${TIPPOMAT_VERSION_MINOR},${TIPPOMAT_VERSION_PATCH},${TIPPOMAT_VERSION_TWEAK}")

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
