# One static library per module of src/, each compiled against a view of src/ that holds
# only the module itself and the modules below it. An #include that reaches up the layer
# order finds no file and the build fails, so the order in docs/architecture.md is a fact
# of the build rather than a convention.
#
#   corvane_module(discounting DIRS discounting DEPS indices instruments utils)
#
# DIRS are folders under src/ (a sub-folder declared as a module of its own keeps its
# sources out of the enclosing module); DEPS are modules named earlier, the ones its sources
# include (check_module_deps.py holds the two equal). A module's view is its own folders and
# those of every module below it. Every module today is a top-level folder, so the folder
# picture and the build agree.

set(CORVANE_VIEW_ROOT ${PROJECT_BINARY_DIR}/module_views)
set(CORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Library sources compiled together in one unit")

function(corvane_link_view view dir)
  # Link `dir` (relative to src/) into `view`, unless a parent folder is linked already.
  set(prefix "")
  string(REPLACE "/" ";" parts ${dir})
  foreach(part IN LISTS parts)
    if(prefix STREQUAL "")
      set(prefix ${part})
    else()
      set(prefix ${prefix}/${part})
    endif()
    if(IS_SYMLINK ${view}/${prefix})
      return()
    endif()
  endforeach()
  get_filename_component(parent ${view}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${dir} ${view}/${dir} SYMBOLIC)
endfunction()

function(corvane_module name)
  cmake_parse_arguments(M "" "" "DIRS;DEPS;LIBS" ${ARGN})
  # Folders of this module and, transitively, of everything below it.
  set(view_dirs ${M_DIRS})
  foreach(dep IN LISTS M_DEPS)
    get_property(dep_dirs GLOBAL PROPERTY CORVANE_VIEW_DIRS_${dep})
    if(NOT DEFINED dep_dirs OR dep_dirs STREQUAL "")
      message(FATAL_ERROR "module ${name}: ${dep} must be declared before it")
    endif()
    list(APPEND view_dirs ${dep_dirs})
  endforeach()
  list(REMOVE_DUPLICATES view_dirs)
  list(SORT view_dirs)
  set_property(GLOBAL PROPERTY CORVANE_VIEW_DIRS_${name} ${view_dirs})

  string(REPLACE "/" "_" view_name ${name})
  set(view ${CORVANE_VIEW_ROOT}/${view_name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(dir IN LISTS view_dirs)
    corvane_link_view(${view} ${dir})
  endforeach()

  # Sources of the module's folders, less those of sub-folders that are modules of their own.
  set(sources "")
  foreach(dir IN LISTS M_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  get_property(claimed GLOBAL PROPERTY CORVANE_CLAIMED_DIRS)
  foreach(dir IN LISTS claimed)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  foreach(dir IN LISTS M_DIRS)
    set_property(GLOBAL APPEND PROPERTY CORVANE_CLAIMED_DIRS ${dir})
  endforeach()

  set(target corvane_${name})
  string(REPLACE "/" "_" target ${target})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PRIVATE ${view})
    # Most of a unit's compile time goes on the standard and library headers it includes,
    # and on the inline code they bring: compiled a batch to a unit, they are parsed and
    # optimised once per batch. Batches follow the sorted file list, so they stay within a
    # folder where they can.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CORVANE_UNITY_BATCH_SIZE})
    set(deps "")
    foreach(dep IN LISTS M_DEPS)
      string(REPLACE "/" "_" dep_target corvane_${dep})
      list(APPEND deps ${dep_target})
    endforeach()
    target_link_libraries(${target} PUBLIC ${deps} PRIVATE ${M_LIBS})
  else()
    # A home for what comes next: no sources yet, so nothing to build.
    add_library(${target} INTERFACE)
    foreach(dep IN LISTS M_DEPS)
      string(REPLACE "/" "_" dep_target corvane_${dep})
      target_link_libraries(${target} INTERFACE ${dep_target})
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_MODULE_TARGETS ${target})
endfunction()
