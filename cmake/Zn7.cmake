# The program's libraries and their layers. Dependencies point one way, down:
#
#   zn7_mainwindow    src/mainwindow        Window1: owns the controls, wires them to the areas
#   zn7_<area>        src/<area>            an area's windows and page logic (Widgets)
#   zn7_<area>_core   src/<area>/core       its protocol and file-format code (no Widgets)
#   zn7_app           src/app               dialogs, Prompter, menu bar, progress window (Widgets)
#   zn7_link          src/link              the link, radio state, EEPROM commands, busy guard,
#                                           OperationReport (Core, SerialPort, Network)
#   zn7_base          src/base              Globals, preferences, timing, module resets (Core)
#
# An area declares its two halves in src/<area>/CMakeLists.txt:
#   zn7_area_core(<area> DEPS zn7_link ...)                # src/<area>/core/*
#   zn7_area(<area> DEPS zn7_<area>_core zn7_app ...)       # src/<area>/*
# A core library links Qt Core and what it names (never Widgets or Gui);
# zn7_check_layers() at the end of the configuration refuses any core
# library or console program that reaches Qt Widgets or Gui, any cycle
# among the zn7 libraries, and a library that must stand alone (the FTP
# client) reaching one of the program's areas or a Qt module it may not use.

# One static library of every .cpp/.h/.qrc in dir, includes rooted at src/
# ("link/DataIO.h", "firmware/core/IntelHex.h"). CORE: Qt Core only.
function(zn7_library target dir)
  cmake_parse_arguments(A "CORE" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PUBLIC ZN7_VERSION="${PROJECT_VERSION}")
  if(A_CORE)
    target_link_libraries(${target} PUBLIC ${A_DEPS} Qt6::Core)
    zn7_require_no_widgets(${target})
  else()
    target_link_libraries(${target} PUBLIC ${A_DEPS}
      Qt6::Core Qt6::Gui Qt6::Widgets Qt6::SerialPort Qt6::Network Qt6::Xml)
  endif()
endfunction()

# The protocol and file-format half of an area: src/<area>/core -> zn7_<area>_core.
function(zn7_area_core area)
  zn7_library(zn7_${area}_core ${CMAKE_CURRENT_SOURCE_DIR}/core CORE ${ARGN})
endfunction()

# The windows half of an area: src/<area> -> zn7_<area>.
function(zn7_area area)
  zn7_library(zn7_${area} ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
endfunction()

# Marks a target (a core library, a console program) that must never reach
# Qt Widgets or Qt Gui; zn7_check_layers() holds it to that.
function(zn7_require_no_widgets target)
  set_property(GLOBAL APPEND PROPERTY ZN7_NO_WIDGETS ${target})
endfunction()

# Marks a library that stands on its own, a general library that radio
# areas use but that never carries one along: it may link the Qt modules
# named after QT and other libraries marked so, nothing else of the program.
#   zn7_require_standalone(zn7_ftp_core QT Core Network)
function(zn7_require_standalone target)
  cmake_parse_arguments(A "" "" "QT" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZN7_STANDALONE ${target})
  set_property(GLOBAL PROPERTY ZN7_STANDALONE_QT_${target} ${A_QT})
endfunction()

# The targets a target links, directly (LINK_LIBRARIES and the interface of
# what it links), generator expressions left out.
function(_zn7_direct_links target out)
  set(_all)
  foreach(_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_libs ${target} ${_prop})
    if(_libs)
      foreach(_l ${_libs})
        if(NOT _l MATCHES "\\$<" AND TARGET ${_l})
          get_target_property(_alias ${_l} ALIASED_TARGET)
          if(_alias)
            set(_l ${_alias})
          endif()
          list(APPEND _all ${_l})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _all)
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Depth-first walk: fails on a cycle among zn7 targets, returns the closure.
function(_zn7_walk target path out)
  if(target IN_LIST path)
    list(APPEND path ${target})
    string(REPLACE ";" " -> " _shown "${path}")
    message(FATAL_ERROR "Library cycle: ${_shown}")
  endif()
  list(APPEND path ${target})
  _zn7_direct_links(${target} _next)
  set(_closure ${_next})
  foreach(_n ${_next})
    if(_n MATCHES "^zn7")
      _zn7_walk(${_n} "${path}" _sub)
    else()
      _zn7_direct_links(${_n} _sub) # an imported Qt target: one level is enough
    endif()
    list(APPEND _closure ${_sub})
  endforeach()
  list(REMOVE_DUPLICATES _closure)
  set(${out} ${_closure} PARENT_SCOPE)
endfunction()

# Every target defined in dir and the folders below it.
function(_zn7_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d ${_subdirs})
    _zn7_targets_below(${_d} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(zn7_check_layers)
  _zn7_targets_below(${PROJECT_SOURCE_DIR} _targets)
  foreach(_t ${_targets})
    if(_t MATCHES "^zn7_")
      _zn7_walk(${_t} "" _ignored)
    endif()
  endforeach()
  get_property(_strict GLOBAL PROPERTY ZN7_NO_WIDGETS)
  foreach(_t ${_strict})
    _zn7_walk(${_t} "" _closure)
    foreach(_qt Qt6::Widgets Qt6::Gui)
      get_target_property(_real ${_qt} ALIASED_TARGET)
      if(NOT _real)
        set(_real ${_qt})
      endif()
      if(_qt IN_LIST _closure OR _real IN_LIST _closure)
        message(FATAL_ERROR "${_t} must not link ${_qt} (it links: ${_closure})")
      endif()
    endforeach()
  endforeach()
  get_property(_alone GLOBAL PROPERTY ZN7_STANDALONE)
  foreach(_t ${_alone})
    get_property(_qtAllowed GLOBAL PROPERTY ZN7_STANDALONE_QT_${_t})
    _zn7_walk(${_t} "" _closure)
    foreach(_l ${_closure})
      if(_l MATCHES "^zn7" AND NOT _l IN_LIST _alone)
        message(FATAL_ERROR "${_t} must stand alone, but it links ${_l}")
      endif()
      if(_l MATCHES "^Qt6::(.+)$")
        set(_module ${CMAKE_MATCH_1})
        if(NOT _module IN_LIST _qtAllowed AND NOT _module MATCHES "^Platform")
          message(FATAL_ERROR "${_t} must stand alone on Qt ${_qtAllowed}, but it links ${_l}")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# One GoogleTest program per test area; each case becomes its own CTest test
# labelled with the area, run offscreen in a temporary HOME (tests/support).
#   zn7_test_area(<area> LIBS ...)             tests/<area>/*       -> test_<area>
#   zn7_test_area(<area> CORE LIBS ...)        tests/<area>/core/*  -> test_<area>_core
# CORE (the tests of the area's core library) and WINDOWLESS programs run a
# QCoreApplication (zn7_testsupport_core) and must reach no Widgets; the
# others run a QApplication (zn7_testsupport). All carry the area's label.
function(zn7_test_area name)
  cmake_parse_arguments(A "CORE;WINDOWLESS" "" "LIBS" ${ARGN})
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(_prog test_${name})
  if(A_CORE)
    set(_dir ${_dir}/core)
    set(_prog ${_prog}_core)
    set(A_WINDOWLESS TRUE)
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h)
  add_executable(${_prog} ${_src})
  if(A_WINDOWLESS)
    target_link_libraries(${_prog} PRIVATE zn7_testsupport_core ${A_LIBS})
    zn7_require_no_widgets(${_prog})
  else()
    target_link_libraries(${_prog} PRIVATE zn7_testsupport ${A_LIBS})
  endif()
  gtest_discover_tests(${_prog}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name} TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Runs the cases of a test program that match filter (a --gtest_filter
# pattern) once more against each other radio the simulator can be: the
# plain names talk to a radio that answers a lone ";" with ";" at once;
# "/unknown" to one that answers it "?;", "/paced" to one that carries bytes
# at the wire rate, "/unknown-paced" to both (tests/support/TestRadio.h).
# RADIOS narrows the list to the radios whose difference the cases can
# see (a case that sets the pacing itself, or never senses the radio, would
# only repeat itself against the others).
#   zn7_test_radios(<program> <label> <filter> [RADIOS <radio>...])
function(zn7_test_radios prog label filter)
  cmake_parse_arguments(A "" "" "RADIOS" ${ARGN})
  if(NOT A_RADIOS)
    set(A_RADIOS unknown paced unknown,paced)
  endif()
  string(MD5 _tag "${filter}")
  string(SUBSTRING ${_tag} 0 8 _tag)
  foreach(_radio ${A_RADIOS})
    string(REPLACE "," "-" _suffix ${_radio})
    gtest_discover_tests(${prog}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER ${filter}
      TEST_SUFFIX /${_suffix}
      TEST_LIST ${prog}_${_suffix}_${_tag}_TESTS
      PROPERTIES LABELS ${label} TIMEOUT 300
                 ENVIRONMENT "ZN7_TEST_RADIO=${_radio}")
  endforeach()
endfunction()
