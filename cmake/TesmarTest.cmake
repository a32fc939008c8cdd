# tesmar_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
#
# One GoogleTest executable per area. GUI tests get a main() that creates a
# QApplication on the offscreen platform; the others use gtest_main.
function(tesmar_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tesmar_options tesmar_test_support GTest::gtest GTest::gmock)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE tesmar_test_gui_main Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        TESMAR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        TESMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;LC_ALL=C.UTF-8"
            TIMEOUT 300)
endfunction()
