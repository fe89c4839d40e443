# Libraries the whole tree uses, and the speech and language-model engines that
# scripts/bootstrap.sh builds once into a cache outside the source tree.
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

if(DEFINED ENV{VANTREL_CACHE})
  set(cache_root "$ENV{VANTREL_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(cache_root "$ENV{XDG_CACHE_HOME}/vantrel")
else()
  set(cache_root "$ENV{HOME}/.cache/vantrel")
endif()
# The folder is named after the build recipe too (keep it in step with scripts/bootstrap.sh): a new
# recipe gets a folder of its own, so trees still on the old one keep theirs while it is built.
# A build folder configured with an earlier default of ours moves on to this one.
set(thirdparty_default "${cache_root}/thirdparty/nodejs-whisper-0.3.1-native")
get_filename_component(thirdparty_parent "${VANTREL_THIRDPARTY_PREFIX}" DIRECTORY)
get_filename_component(thirdparty_name "${VANTREL_THIRDPARTY_PREFIX}" NAME)
if(NOT VANTREL_THIRDPARTY_PREFIX OR
   (thirdparty_parent STREQUAL "${cache_root}/thirdparty" AND thirdparty_name MATCHES "^nodejs-whisper-"))
  set(VANTREL_THIRDPARTY_PREFIX "${thirdparty_default}" CACHE PATH "" FORCE)
endif()
# ggml's package finds its libraries once and caches where; a folder that moved on to another
# prefix finds them again there, rather than linking the old prefix's beside the new one's.
if(NOT VANTREL_THIRDPARTY_PREFIX STREQUAL VANTREL_THIRDPARTY_PREFIX_FOUND)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(variable IN LISTS cached)
    if(variable STREQUAL "ggml_DIR" OR variable MATCHES "^GGML_.*LIBRARY$")
      unset(${variable} CACHE)
    endif()
  endforeach()
  set(VANTREL_THIRDPARTY_PREFIX_FOUND "${VANTREL_THIRDPARTY_PREFIX}" CACHE INTERNAL "")
endif()
# whisper.cpp's command-line tool as whisper.cpp builds it by default, for benchmarks to run beside.
set(VANTREL_WHISPER_BASELINE_PREFIX "${cache_root}/thirdparty/nodejs-whisper-0.3.1-baseline")
if(NOT EXISTS "${VANTREL_THIRDPARTY_PREFIX}/lib/libggml.a")
  message(FATAL_ERROR "ggml, whisper and llama are missing under ${VANTREL_THIRDPARTY_PREFIX}: run scripts/bootstrap.sh")
endif()
# They are built for the processor they were built on (scripts/build-thirdparty.sh).
file(STRINGS /proc/cpuinfo this_processor REGEX "^(flags|Features)" LIMIT_COUNT 1)
if(EXISTS "${VANTREL_THIRDPARTY_PREFIX}/.processor")
  file(STRINGS "${VANTREL_THIRDPARTY_PREFIX}/.processor" built_for LIMIT_COUNT 1)
  if(NOT built_for STREQUAL this_processor)
    message(FATAL_ERROR "The libraries under ${VANTREL_THIRDPARTY_PREFIX} were built for another processor: run scripts/bootstrap.sh")
  endif()
endif()

find_package(ggml REQUIRED CONFIG PATHS "${VANTREL_THIRDPARTY_PREFIX}/lib/cmake/ggml" NO_DEFAULT_PATH)

# ggml runs on GCC's OpenMP runtime, which reads how its threads wait from the environment once, as
# the process starts. Linked statically, it starts after the constructors of the program itself, so
# Platform/Foundation/OpenMPWaitPolicy.cpp can still choose for it.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libgomp.a
  OUTPUT_VARIABLE openmp_static_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${openmp_static_runtime}" OR NOT EXISTS "${openmp_static_runtime}")
  message(FATAL_ERROR "The compiler's static OpenMP runtime (libgomp.a) is missing")
endif()
foreach(openmp IN ITEMS OpenMP::OpenMP_C OpenMP::OpenMP_CXX)
  if(TARGET ${openmp})
    set_property(TARGET ${openmp} PROPERTY INTERFACE_LINK_LIBRARIES "${openmp_static_runtime};Threads::Threads")
    # Only ggml's own code uses OpenMP; ours is not compiled in OpenMP mode (clang's rejects
    # structured bindings captured in lambdas).
    set_property(TARGET ${openmp} PROPERTY INTERFACE_COMPILE_OPTIONS "")
  endif()
endforeach()

# Imported targets for the engines; only the layers over them (Platform/LM, Platform/Speech) link them.
# Every program that links one also takes in the OpenMP wait policy, which nothing calls.
function(vantrel_import_engine target library)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${VANTREL_THIRDPARTY_PREFIX}/lib/${library}"
    INTERFACE_INCLUDE_DIRECTORIES "${VANTREL_THIRDPARTY_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "ggml::ggml;ggml::ggml-base;Threads::Threads;${CMAKE_DL_LIBS};Platform_Foundation"
    INTERFACE_LINK_OPTIONS "LINKER:--undefined=vantrelOpenMPWaitPolicy")
endfunction()
vantrel_import_engine(vantrel::whisper libwhisper.a)
vantrel_import_engine(vantrel::parakeet libparakeet.a)
vantrel_import_engine(vantrel::llama libllama.a)

# Adds every immediate subfolder of the calling folder that declares targets of its own.
function(vantrel_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
