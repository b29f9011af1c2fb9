# Helpers shared by every folder.
#
# ovx_library(<target> [DEPS <targets>...] [TEST_DATA <folder>])
#   One library per folder. Its sources are the .cpp/.h files of the folder itself
#   (not of tests/ or subfolders). A folder without sources yet declares an
#   INTERFACE target, so others can already link to it. TEST_DATA: the folder of
#   fixtures its tests read (OVX_TEST_DATA_DIR) when it is another folder's
#   (the picture files of pictureformats/tests/data); <folder>/tests/data else.
#
# Tests of a folder live in <folder>/tests/*.cpp and form one GoogleTest program,
# test_<target>, linked with the shared test main (testing/).
#
# DEPS name only targets of lower layers and the outside libraries the folder's
# layer allows (see LAYERS.md); Qt Widgets only in shell/, app/ and ui/ folders.
function(ovx_library target)
  cmake_parse_arguments(ARG "" "TEST_DATA" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${target} PRIVATE OVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  ovx_folder_tests(${target} ${ARG_TEST_DATA})
endfunction()

# ovx_ui_library(<target> DEPS <targets>...)
#   The windows of a folder, in <folder>/ui/: a library of its own above the
#   folder's logic, linked with Qt Widgets. The folder's own tests may drive its
#   windows too, so they link this library as well.
function(ovx_ui_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  ovx_library(${target} DEPS ${ARG_DEPS} Qt6::Widgets)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_folder})
  string(REPLACE "/" "_" _logic "ovx_${_rel}")
  if(TARGET test_${_logic})
    target_link_libraries(test_${_logic} PRIVATE ${target})
  endif()
endfunction()

# Builds <folder>/tests/*.cpp into test_<target> and registers each case with CTest
# twice: under C.UTF-8 (decimal point) and, with the suffix ".uk_UA", under the
# users' uk_UA.UTF-8 (decimal comma), so that neither locale is taken for granted.
function(ovx_folder_tests target)
  if(NOT OVX_BUILD_TESTS)
    return()
  endif()
  set(_data ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  if(ARGN)
    set(_data ${ARGN})
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _tests)
    return()
  endif()
  set(_exe test_${target})
  add_executable(${_exe} ${_tests})
  set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  ovx_test_batches(${_exe} ${_tests})
  target_link_libraries(${_exe} PRIVATE ${target} ovx_testmain GTest::gtest GTest::gmock)
  # Pictures are decoded by the decoder program beside the programs.
  add_dependencies(${_exe} ovxpicdecode)
  target_compile_definitions(${_exe} PRIVATE
    OVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OVX_TEST_DATA_DIR="${_data}"
    OVX_PROGRAM_DIR="${OVX_PROGRAM_DIR}"
    OVX_SHARED_DIR="${OVX_SHARED_DIR}"
    OVX_REFERENCE_DIR="${OVX_REFERENCE_DIR}")
  ovx_gtest_cases(${_exe})
endfunction()

# Test files of a program are compiled in batches of eight, one compiler run per
# batch (most of a test file's compile time is spent reading the same Qt and
# GoogleTest headers). A file whose own file-local names clash with a neighbour's
# is listed here and compiled on its own.
set(OVX_TESTS_COMPILED_APART
  app/ovxukr/tests/planner_numbers_test.cpp
  app/ovxukr/tests/window_walk_test.cpp
  commands/ui/tests/toolhandlers_test.cpp
  editors/nets/tests/systemspage_test.cpp
  editors/units/tests/stationfiles_test.cpp
  editors/units/tests/stationwindow_test.cpp
  engine/tests/lrnew_test.cpp
  engine/tests/view3d_engine_test.cpp
  geo/tests/utmgrid_test.cpp
  imagery/tests/cadrg_test.cpp
  live/tests/aprsfeed_test.cpp
  live/tests/udpfeed_test.cpp
  picture/tests/clipboard_test.cpp
  picture/tests/picturefile_test.cpp
  picture/tests/savepicture_test.cpp
  radio/tests/linkexport_test.cpp
  radio/tests/frmlink_test.cpp
  radio/tests/netlinks_test.cpp
  render/tests/coordgrid_test.cpp
  render/tests/drawmap_test.cpp
  render/tests/keep_test.cpp
  render/tests/objects_test.cpp
  render/tests/picops_test.cpp
  render/tests/rings_test.cpp
  terrain/tests/extract_placement_test.cpp
  terrain/tests/extract_srtm_test.cpp
  terrain/tests/filelist_test.cpp
  terrain/tests/landcover_test.cpp
  terrain/tests/mapfile_test.cpp)

# Suites of several long cases: each case is a CTest test of its own
# ("Suite.Case", run beside the others as any test is), so that no one test
# runs the whole of a slow suite. GoogleTest filters, ":"-separated.
set(OVX_TEST_CASES_APART "DecoderLoadTest.*:HostilePictureTest.*:WholePictureTest.*:DecoderBox.*:SrtmExtraction.*:HeaderCuts.*:RefusalWords.*:LandCoverTest.*")
# Two long cases of the decoder's hand-over, each a test of its own: their
# suites are quick without them.
string(APPEND OVX_TEST_CASES_APART ":DecoderHandover.TheHandOver*:DecoderAnswerTest.ADecoderWhoseAnswerKeepsComing*")

function(ovx_test_batches exe)
  set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A fixture in a file's anonymous namespace is the file's own, also in a batch.
  target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(_file ${ARGN})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_file})
    if(_rel IN_LIST OVX_TESTS_COMPILED_APART)
      set_source_files_properties(${_file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Registers the GoogleTest program <exe> with CTest, one test per suite (a process
# per case would cost more than most cases do), under C.UTF-8 and, with
# OVX_TEST_UK_LOCALE, once more under uk_UA.UTF-8 as <suite>.uk_UA (label uk_UA:
# `ctest -L uk_UA` or `ctest -LE uk_UA` picks one locale). One case runs with
# `tests/<exe> --gtest_filter=Suite.Case`.
# SERIAL <gtest filter>: the cases it matches (load tests that time a stream) run
# alone, each a test of its own, never beside the rest of a parallel run. The
# cases OVX_TEST_CASES_APART matches are each a test of their own too, run
# beside the rest.
function(ovx_gtest_cases exe)
  cmake_parse_arguments(ARG "" "SERIAL" "" ${ARGN})
  set(_serial "${ARG_SERIAL}")
  if(NOT _serial)
    set(_serial "-")
  endif()
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake")
  set(_exe_file "${CMAKE_BINARY_DIR}/tests/${exe}")
  set(_text "include([==[${CMAKE_SOURCE_DIR}/cmake/OvxTestSuites.cmake]==])\n")
  set(_locales C.UTF-8)
  if(OVX_TEST_UK_LOCALE)
    list(APPEND _locales uk_UA.UTF-8)
  endif()
  foreach(_locale IN LISTS _locales)
    if(_locale STREQUAL "C.UTF-8")
      ovx_test_environment(_env ${exe})
      set(_suffix "-")
      set(_label "-")
      set(_list "${CMAKE_CURRENT_BINARY_DIR}/${exe}_cases.txt")
    else()
      ovx_test_environment(_env ${exe}-uk LOCALE ${_locale})
      set(_suffix ".uk_UA")
      set(_label "uk_UA")
      set(_list "${CMAKE_CURRENT_BINARY_DIR}/${exe}_cases_uk.txt")
    endif()
    set(_args "")
    foreach(_entry IN LISTS _env)
      string(APPEND _args " [==[--ovx_env=${_entry}]==]")
    endforeach()
    string(APPEND _text "ovx_add_test_suites([==[${_exe_file}]==] [==[${_list}]==] [==[${_serial}]==] "
           "[==[${OVX_TEST_CASES_APART}]==] 900 "
           "[==[${CMAKE_CURRENT_BINARY_DIR}]==] ${_suffix} ${_label}${_args})\n")
  endforeach()
  file(WRITE "${_include}" "${_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# The environment every test runs in: no display, a UTF-8 locale (C.UTF-8 unless
# LOCALE names another) and a settings folder of its own (the test main makes a
# fresh subfolder per process). GoogleTest programs get it as "--ovx_env=NAME=VALUE"
# arguments, which the test main sets before anything reads them.
function(ovx_test_environment outvar name)
  cmake_parse_arguments(ARG "" "LOCALE" "" ${ARGN})
  if(NOT ARG_LOCALE)
    set(ARG_LOCALE C.UTF-8)
  endif()
  set(${outvar}
    "QT_QPA_PLATFORM=offscreen;LC_ALL=${ARG_LOCALE};LANG=${ARG_LOCALE};XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/testhome/${name};OVX_TEST=1"
    PARENT_SCOPE)
endfunction()

# ovx_soname(<library file> <variable>)
#   The name a shared library is opened by at run time (its SONAME), for a library
#   the program opens itself at first use; the file's own name when none is found.
function(ovx_soname file out)
  get_filename_component(_real ${file} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_real} OUTPUT_VARIABLE _dump ERROR_QUIET)
  if(_dump MATCHES "SONAME +([^ \t\r\n]+)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    get_filename_component(_name ${file} NAME)
    set(${out} "${_name}" PARENT_SCOPE)
  endif()
endfunction()
