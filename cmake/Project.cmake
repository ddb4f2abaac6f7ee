# Helpers shared by every folder of the tree.

# pl_version_resource(<target> NAME <file name> DESCRIPTION <text> [VERSION a.b.c.d] [PRODUCT <text>])
# Compiles a VERSIONINFO block into the target.
function(pl_version_resource target)
  cmake_parse_arguments(V "" "NAME;DESCRIPTION;VERSION;PRODUCT" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION "1.0.0.0")
  endif()
  if(NOT V_PRODUCT)
    set(V_PRODUCT "${V_DESCRIPTION}")
  endif()
  string(REPLACE "." "," V_VERSION_COMMAS "${V_VERSION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# pl_test(<name> SOURCES ... [LIBS ...] [GUI] [TIMEOUT s] [PEER_CASES gtest-pattern])
# A GoogleTest executable run by ctest under Wine; GUI marks one that shows windows or sends input. A run that skips cases ends with 125 and shows
# as skipped. PEER_CASES are the cases a peer script of the folder runs against its servers; the
# plain run leaves them out.
function(pl_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT;PEER_CASES" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest)
  target_compile_definitions(${name} PRIVATE PL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(PL_RUN_TESTS)
    set(filter)
    if(T_PEER_CASES)
      set(filter "--gtest_filter=-${T_PEER_CASES}")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 125)
    if(T_GUI)
      # Window tests share one display, its focus, foreground window and the system's input queue:
      # they run one at a time (the others run beside them).
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
    endif()
  endif()
endfunction()

# pl_form_data(<target> <file.xfm>...)
# Embeds each XML form description as an RCDATA resource named after the file's base name (the
# form's class name), where forms find their layout when they are created; links the reader.
function(pl_form_data target)
  get_property(n TARGET ${target} PROPERTY PL_FORM_DATA_COUNT)
  if(NOT n)
    set(n 0)
  endif()
  math(EXPR n "${n} + 1")
  set_property(TARGET ${target} PROPERTY PL_FORM_DATA_COUNT ${n})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_forms${n}.rc)
  set(content "")
  set(deps "")
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(name ${f} NAME_WE)
    string(APPEND content "${name} RCDATA \"${abs}\"\n")
    list(APPEND deps ${abs})
  endforeach()
  file(CONFIGURE OUTPUT ${rc} CONTENT "${content}" @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE ${rc})
  if(n EQUAL 1)
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${target}_forms_link.cpp)
    file(CONFIGURE OUTPUT ${anchor} CONTENT
         "#include \"FSXMLPersistent.h\"\n[[gnu::used]] static void (*const FormDataReader)() = &UseXMLFormData;\n" @ONLY)
    target_sources(${target} PRIVATE ${anchor})
    target_link_libraries(${target} PRIVATE fsxmlforms)
  endif()
endfunction()

# pl_icon_resource(<target> <resource name> <icon> [<resource name> <icon>]...)
# Draws each icon (paperlark, skyfetch) at build time with assets/icons/make_icons.py and compiles
# it into the target as an ICON resource. Put the main icon ("MAINICON") first: named groups are
# kept in name order, and the shell shows the first.
function(pl_icon_resource target)
  find_program(PL_PYTHON3 python3 REQUIRED)
  set(maker ${PROJECT_SOURCE_DIR}/assets/icons/make_icons.py)
  set(args ${ARGN})
  set(content "")
  set(icons "")
  while(args)
    list(POP_FRONT args name kind)
    set(ico ${CMAKE_CURRENT_BINARY_DIR}/icons/${kind}.ico)
    get_property(made DIRECTORY PROPERTY PL_ICON_${kind})
    if(NOT made)
      set_property(DIRECTORY PROPERTY PL_ICON_${kind} TRUE)
      add_custom_command(OUTPUT ${ico}
        COMMAND ${PL_PYTHON3} -B ${maker} ${kind} ${ico}
        DEPENDS ${maker} ${PROJECT_SOURCE_DIR}/assets/skin/raster.py
        COMMENT "Drawing the ${kind} icon"
        VERBATIM)
    endif()
    string(APPEND content "${name} ICON \"${ico}\"\n")
    list(APPEND icons ${ico})
  endwhile()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_icons.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${content}" @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${icons}")
  target_sources(${target} PRIVATE ${rc} ${icons})
endfunction()
