# Warning and sanitizer settings applied per target, never directory-wide.
function(lw_target_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(LW_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(LW_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                                 -fno-sanitize-recover=all -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
endfunction()

# Every test executable gets a folder of its own, because tests of the programs use the folders
# beside the running executable ("Files", "Data", the settings file). CTest runs each executable
# as one test, so no two processes share such a folder.
#   lw_add_test(<prefix> <source> LIBS <libs...>)
# A source named foo_test.cpp becomes the executable and test "<prefix>_foo".
function(lw_add_test prefix source)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(name ${prefix}_${stem})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    lw_target_settings(${name})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name}
        AUTOMOC ON)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LW_SOURCE_DIR=${PROJECT_SOURCE_DIR};LW_SHARED_SAMPLES=${PROJECT_SOURCE_DIR}/../shared/samples"
        TIMEOUT 300)
    set(LW_LAST_TEST ${name} PARENT_SCOPE)
endfunction()
