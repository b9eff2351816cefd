# tippomat_script_test(NAME SCRIPT [ARGS <arg>...] LABELS <label>...
#                      [TIMEOUT <seconds>] [SERIAL] [E2E_OUT <folder>]
#                      [ENVIRONMENT <VAR=value>...] [PROPERTIES <property> <value>...])
#
# Adds the CTest test NAME that runs the bash script SCRIPT (a path relative
# to the folder of the calling CMakeLists.txt, or absolute) with ARGS.
#   LABELS       the groups the test presets select by (at least one)
#   TIMEOUT      seconds before CTest stops it
#   SERIAL       it measures time: it runs alone, beside no other test
#   E2E_OUT      an end-to-end run on the real program: its scripts get
#                TIPPOMAT (the program), E2E_BIN (the helper programs built in
#                tests/qt) and E2E_OUT (this folder, relative to the calling
#                folder's build folder: logs, screenshots, figures)
#   ENVIRONMENT  more variables for the script
#   PROPERTIES   more test properties (fixtures, dependencies)
# A script that exits with 77 is skipped (it says why): a package it needs is
# not installed, or it needs root.
function(tippomat_script_test name script)
    cmake_parse_arguments(PARSE_ARGV 2 arg "SERIAL" "TIMEOUT;E2E_OUT" "ARGS;LABELS;ENVIRONMENT;PROPERTIES")
    if(arg_UNPARSED_ARGUMENTS OR NOT arg_LABELS)
        message(FATAL_ERROR "tippomat_script_test(${name}): LABELS are needed; "
                            "not understood: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    add_test(NAME ${name} COMMAND bash ${script} ${arg_ARGS})

    set(environment ${arg_ENVIRONMENT})
    if(DEFINED arg_E2E_OUT)
        cmake_path(ABSOLUTE_PATH arg_E2E_OUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
        list(PREPEND environment
            "TIPPOMAT=$<TARGET_FILE:tippomat>"
            "E2E_BIN=${PROJECT_BINARY_DIR}/tests/qt"
            "E2E_OUT=${arg_E2E_OUT}")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" SKIP_RETURN_CODE 77)
    if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(DEFINED arg_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
    if(arg_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(arg_PROPERTIES)
        set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
endfunction()
