# One static library per area of src/: every .cpp/.h in the folder, includes
# rooted at src/ ("link/DataIO.h"), linked to the areas it builds on.
function(zn7_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(zn7_${name} STATIC ${_src})
  target_include_directories(zn7_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(zn7_${name} PUBLIC
    ZN7_VERSION="${PROJECT_VERSION}")
  target_link_libraries(zn7_${name} PUBLIC ${A_DEPS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::SerialPort Qt6::Network Qt6::Xml)
endfunction()

# One GoogleTest program per test area; each case becomes its own CTest test
# labelled with the area, run offscreen in a temporary HOME (tests/support).
function(zn7_test_area name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${_src})
  target_link_libraries(test_${name} PRIVATE zn7_testsupport ${A_LIBS})
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
