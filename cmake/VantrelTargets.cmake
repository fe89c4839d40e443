# vantrel_library(<target> [QT] [SHARED] [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#                 [TEST_RESOURCE_LOCK <name>])
#
# Declares the library of the calling folder. Its sources are every .cpp below the folder, except
# in subfolders that have a CMakeLists.txt of their own (those are libraries of their own). A folder
# without sources yet becomes an interface library, so dependants can name it before it has code.
# Tests under tests/<same path>/ build into <target>_tests, labelled with the target, so
# `ctest -L <regex>` runs one area alone. Tests that share one
# outside resource that they cannot keep apart (the session's keyring) name it in TEST_RESOURCE_LOCK,
# and ctest never runs two of them at once.
# The subfolders of the calling folder that declare libraries of their own, relative to it.
function(vantrel_owned_subfolders out)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  set(folders "")
  foreach(list_file IN LISTS nested)
    get_filename_component(sub "${list_file}" DIRECTORY)
    file(RELATIVE_PATH sub_relative "${CMAKE_CURRENT_SOURCE_DIR}" "${sub}")
    list(APPEND folders "${sub_relative}")
  endforeach()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Files matching <pattern> below <root>, except those below one of the <excluded> subfolders.
# Compares plain prefixes, so paths with regex characters in them are safe.
function(vantrel_glob out root pattern excluded)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/${pattern}")
  set(kept "")
  foreach(file IN LISTS found)
    set(skip FALSE)
    foreach(sub IN LISTS excluded)
      string(LENGTH "${root}/${sub}/" prefix_length)
      string(SUBSTRING "${file}" 0 ${prefix_length} prefix)
      if(prefix STREQUAL "${root}/${sub}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND kept "${file}")
    endif()
  endforeach()
  list(SORT kept)
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12's optimiser reports false restrict, bounds and overflow warnings inside the standard
  # library's string code at -O2 and above; they are noise there, not findings in our code. clang
  # knows no -Wstringop-* and would fail on them.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<NOT:$<CONFIG:Debug>>,$<CXX_COMPILER_ID:GNU>>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
  # g++ 12 also takes a designated initializer that leaves members to their defaults for a missing
  # initializer; clang still reports the positional ones that really miss a member.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)
endfunction()

# A plug-in's core: one shared library holding the objects of the given static libraries whole,
# which both of the plug-in's modules load, so its process-wide state exists once and what the view
# module publishes is what the render module reads; the view module, which links the core first,
# never pulls a second copy from the static libraries. Installed in lib/ beside the modules and the
# GPU layer it shares with its host.
function(vantrel_plugin_core target)
  set(objects)
  set(includes)
  foreach(library IN LISTS ARGN)
    list(APPEND objects "$<TARGET_OBJECTS:${library}>")
    list(APPEND includes "$<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  add_library(${target} SHARED ${objects})
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_include_directories(${target} INTERFACE ${includes})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION lib COMPONENT plugins)
endfunction()

# A plug-in module as a host loads it (the render module or the view module): its only visible
# symbol is its entry point. Installed in lib/ beside the plug-in's core.
function(vantrel_plugin_module target source)
  add_library(${target} MODULE ${source})
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                             INSTALL_RPATH "$ORIGIN")
  vantrel_warnings(${target})
  install(TARGETS ${target} LIBRARY DESTINATION lib COMPONENT plugins)
endfunction()

# Links a plug-in's view module to the plug-in's shared core ahead of the static libraries its
# inspector names, so every symbol the core holds is taken from the core. The core must stay a
# needed library even though the module's own entry object names nothing in it: a linker that drops
# libraries nothing needed yet (--as-needed, this toolchain's default outside sanitizer builds)
# would leave it out and pull a private copy of the core from the static libraries, and the view
# module would then keep its own process-wide state (instance IDs, mini viewer feeds, link bus)
# apart from the render module's.
function(vantrel_link_plugin_core target core)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  target_link_libraries(${target} PRIVATE ${core} ${ARGN})
endfunction()

# Precompiled headers for the heavy headers nearly every file includes (the standard library, the
# JSON library, GoogleTest and Qt): with the sanitizers on, parsing them again in each file was most
# of a build that compiles file by file. Only targets with a few files gain from one, and none in a
# unity build, whose units parse them once anyway; a Release build compiles without them unless
# asked, so the programs users run are built exactly as their sources say.
option(VANTREL_PRECOMPILE_HEADERS "Precompile the common headers of larger targets" ${VANTREL_SANITIZE})
set(VANTREL_PCH_STANDARD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <deque>
    <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
    <thread> <unordered_map> <utility> <variant> <vector> <nlohmann/json.hpp>)
set(VANTREL_PCH_QT <QApplication> <QEvent> <QHBoxLayout> <QLabel> <QMouseEvent> <QObject> <QPainter>
    <QPointer> <QPushButton> <QString> <QTimer> <QVBoxLayout> <QWidget>)
# vantrel_precompile_headers(<target> [QT] [TEST])
function(vantrel_precompile_headers target)
  cmake_parse_arguments(ARG "QT;TEST" "" "" ${ARGN})
  if(NOT VANTREL_PRECOMPILE_HEADERS OR VANTREL_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  set(headers ${VANTREL_PCH_STANDARD})
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  if(ARG_QT)
    list(APPEND headers ${VANTREL_PCH_QT})
    if(ARG_TEST)
      list(APPEND headers <QSignalSpy> <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Without the headers' times in the PCH, a PCH from the compiler cache is valid in any tree.
  target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

function(vantrel_library target)
  cmake_parse_arguments(ARG "QT;SHARED" "TEST_RESOURCE_LOCK" "DEPS;PRIVATE_DEPS" ${ARGN})
  vantrel_owned_subfolders(owned)
  vantrel_glob(sources "${CMAKE_CURRENT_SOURCE_DIR}" "*.cpp" "${owned}")
  if(ARG_QT)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
  endif()
  if(sources)
    if(ARG_SHARED)
      add_library(${target} SHARED ${sources})
    else()
      add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    vantrel_warnings(${target})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${target} PUBLIC Qt6::Widgets)
      vantrel_precompile_headers(${target} QT)
    else()
      vantrel_precompile_headers(${target})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  endif()
  if(NOT ARG_QT)
    set_property(GLOBAL APPEND PROPERTY VANTREL_CORE_LIBRARIES ${target})
  endif()
  vantrel_tests_for(${target} "${ARG_TEST_RESOURCE_LOCK}")
  # Widget tests drive views with QTest events and watch signals with QSignalSpy.
  if(ARG_QT AND TARGET ${target}_tests)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    target_link_libraries(${target}_tests PRIVATE Qt6::Test)
    vantrel_precompile_headers(${target}_tests QT TEST)
  elseif(TARGET ${target}_tests)
    vantrel_precompile_headers(${target}_tests TEST)
  endif()
endfunction()

# vantrel_add_test_program(<program> LABEL <label> [RESOURCE_LOCK <name>] [SOURCES <test sources>...]
#                          [TESTS_PER_PROCESS <count>] [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>...]
#                          [COMMAND_PREFIX <program and arguments>...])
#
# Registers a GoogleTest program with ctest as a few processes, each running a share of its tests
# (GoogleTest's own sharding), rather than one process per test: a sanitized test program takes
# about a second to start and end, which over two thousand tests cost more than the tests did.
# The shares are sized from the TEST macros in <test sources>, about VANTREL_TESTS_PER_PROCESS
# each (or TESTS_PER_PROCESS, for tests that mostly wait); every test runs in exactly one share
# whatever the count. TIMEOUT ends a share that runs longer, so a hang fails its test instead of
# holding the whole run. One test alone: run the program with
# --gtest_filter, or set GTEST_FILTER for a ctest run.
set(VANTREL_TESTS_PER_PROCESS 10 CACHE STRING "About how many tests one ctest entry runs in one process")
function(vantrel_add_test_program program)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK;TESTS_PER_PROCESS;TIMEOUT" "SOURCES;ENVIRONMENT;COMMAND_PREFIX" ${ARGN})
  set(per_process ${VANTREL_TESTS_PER_PROCESS})
  if(ARG_TESTS_PER_PROCESS)
    set(per_process ${ARG_TESTS_PER_PROCESS})
  endif()
  set(test_count 0)
  foreach(source IN LISTS ARG_SOURCES)
    file(STRINGS "${source}" macros REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\(")
    list(LENGTH macros count)
    math(EXPR test_count "${test_count} + ${count}")
  endforeach()
  math(EXPR shards "(${test_count} + ${per_process} - 1) / ${per_process}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(environment "VANTREL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data" ${ARG_ENVIRONMENT})
  # Widgets draw offscreen unless the program runs under a display of its own (a command prefix).
  if(NOT ARG_COMMAND_PREFIX)
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  # In a unity build GoogleTest comes first in each unit, before any test file's own using-directives
  # could make its `testing` ambiguous.
  set_target_properties(${program} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#include <gmock/gmock.h>")
  set(properties LABELS "${ARG_LABEL}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT "${ARG_TIMEOUT}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    set(name "${program}:${shard}/${shards}")
    add_test(NAME "${name}" COMMAND ${ARG_COMMAND_PREFIX} "$<TARGET_FILE:${program}>")
    set_tests_properties("${name}" PROPERTIES ${properties}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${environment}")
  endforeach()
endfunction()

function(vantrel_tests_for target resource_lock)
  if(NOT VANTREL_BUILD_TESTS)
    return()
  endif()
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(test_root "${PROJECT_SOURCE_DIR}/tests/${relative}")
  if(NOT IS_DIRECTORY "${test_root}")
    return()
  endif()
  # Test folders mirror source folders: a source subfolder with its own library owns its tests.
  vantrel_owned_subfolders(owned)
  vantrel_glob(test_sources "${test_root}" "*.cpp" "${owned}")
  if(NOT test_sources)
    return()
  endif()
  # ProcessSettings.cpp is compiled into each program (not taken from the support library) so its
  # start-up code always runs.
  add_executable(${target}_tests ${test_sources} "${PROJECT_SOURCE_DIR}/tests/Support/ProcessSettings.cpp")
  target_link_libraries(${target}_tests PRIVATE ${target} VantrelTestSupport GTest::gtest GTest::gmock GTest::gtest_main)
  vantrel_warnings(${target}_tests)
  vantrel_add_test_program(${target}_tests LABEL "${target}" RESOURCE_LOCK "${resource_lock}"
                           SOURCES ${test_sources})
endfunction()

# vantrel_resource_bundle(<target> <bundle name> <resource folder> <install component>)
#
# A module's resources are found beside the loaded module, in share/vantrel/<bundle name> next to
# its lib/ (or a program's bin/) folder: the build tree gets a copy of <resource folder> in that
# place before <target> builds, and the install puts it there too.
function(vantrel_resource_bundle target bundle_name resources component)
  set(destination "share/vantrel/${bundle_name}")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${resources}/*")
  set(staged_files "")
  foreach(resource IN LISTS files)
    file(RELATIVE_PATH relative "${resources}" "${resource}")
    set(staged "${CMAKE_BINARY_DIR}/${destination}/${relative}")
    add_custom_command(OUTPUT "${staged}" COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${resource}" "${staged}"
                       DEPENDS "${resource}" VERBATIM)
    list(APPEND staged_files "${staged}")
  endforeach()
  add_custom_target(${target}Resources ALL DEPENDS ${staged_files})
  add_dependencies(${target} ${target}Resources)
  install(DIRECTORY "${resources}/" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# vantrel_for_each_target(<folder> <function>): calls <function>(<target>) for every target declared
# in <folder> and the folders below it.
function(vantrel_for_each_target folder function)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    cmake_language(CALL ${function} ${target})
  endforeach()
  get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    vantrel_for_each_target("${subfolder}" ${function})
  endforeach()
endfunction()

# The names a source file declares at file scope, roughly: what a line at column 0 defines (a
# function, constant, variable, type or alias) and its macros. Extra names only keep files apart.
function(vantrel_file_scope_names out file)
  file(STRINGS "${file}" lines REGEX "^(#define |[A-Za-z])")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|namespace|using namespace|template|extern|static_assert|Q_)")
    elseif(line MATCHES "^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*)[^;]*$")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using ([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "[ *&]([A-Za-z_][A-Za-z0-9_]*) *[(={[]")
      # Not a keyword after a member's parameters, nor a member initialised in a constructor.
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^(const|override|noexcept|final|mutable|volatile|try)$|_$")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The file-scope names of the test tree's helper headers <file> includes, directly or through other
# such headers: a unit that includes a fixture sees its helpers beside the files' own names. Kept
# per header for the configure run.
function(vantrel_fixture_names out file)
  get_property(known GLOBAL PROPERTY "VANTREL_FIXTURE_NAMES:${file}" SET)
  if(known)
    get_property(names GLOBAL PROPERTY "VANTREL_FIXTURE_NAMES:${file}")
    set(${out} "${names}" PARENT_SCOPE)
    return()
  endif()
  # Marked first, so headers that include each other end.
  set_property(GLOBAL PROPERTY "VANTREL_FIXTURE_NAMES:${file}" "")
  set(names "")
  file(STRINGS "${file}" includes REGEX "^#include \"tests/[^\"]+\\.hpp\"")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include \"(tests/[^\"]+)\"" AND EXISTS "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
      set(header "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
      vantrel_file_scope_names(own "${header}")
      vantrel_fixture_names(nested "${header}")
      list(APPEND names ${own} ${nested})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set_property(GLOBAL PROPERTY "VANTREL_FIXTURE_NAMES:${file}" "${names}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# TRUE in <out> when a name of <first> is in <second>.
function(vantrel_lists_meet out first second)
  foreach(name IN LISTS first)
    if(name IN_LIST second)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Puts each C++ file of <target> into a unit of at most eight files with which it shares no
# file-scope name: the first such unit, in the order of the target's files. A file's own names
# must not meet the unit's own names nor those of the fixture headers its files include, and the
# names of the fixtures it includes must not meet the unit's own names (two files that include the
# same fixture share it as intended).
set(VANTREL_UNITY_FILES_PER_UNIT 8)
function(vantrel_unity_groups target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_folder ${target} SOURCE_DIR)
  set(unit_count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_folder}/${source}")
    endif()
    if(NOT EXISTS "${source}")
      continue()
    endif()
    vantrel_file_scope_names(names "${source}")
    vantrel_fixture_names(seen "${source}")
    set(chosen "")
    if(unit_count GREATER 0)
      math(EXPR last "${unit_count} - 1")
      foreach(unit RANGE ${last})
        list(LENGTH unit_${unit}_files size)
        if(size GREATER_EQUAL VANTREL_UNITY_FILES_PER_UNIT)
          continue()
        endif()
        vantrel_lists_meet(clash "${names}" "${unit_${unit}_names};${unit_${unit}_seen}")
        if(NOT clash)
          vantrel_lists_meet(clash "${seen}" "${unit_${unit}_names}")
        endif()
        if(NOT clash)
          set(chosen ${unit})
          break()
        endif()
      endforeach()
    endif()
    if(chosen STREQUAL "")
      set(chosen ${unit_count})
      math(EXPR unit_count "${unit_count} + 1")
    endif()
    list(APPEND unit_${chosen}_files "${source}")
    list(APPEND unit_${chosen}_names ${names})
    list(APPEND unit_${chosen}_seen ${seen})
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "unit${chosen}")
  endforeach()
endfunction()
