# Which folders a library sees. Each library sees, from the project's root, only its own folder
# (or files) and those of the libraries it links: an include that runs the wrong way does not
# compile. A library's view is a folder of links under the build tree, put on its include path.
#
#   quorvane_sees(TARGET PATH...)   PATH: a folder or a file, relative to the project's root
function(quorvane_sees target)
  set(view ${CMAKE_BINARY_DIR}/views/${target})
  foreach(path IN LISTS ARGN)
    cmake_path(GET path PARENT_PATH parent)
    file(MAKE_DIRECTORY ${view}/${parent})
    if(NOT EXISTS ${view}/${path})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${view}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
  endif()
endfunction()

# The version, configured once for every program and the library.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${CMAKE_BINARY_DIR}/generated/quorvane/version.h @ONLY)
add_library(quorvane_version INTERFACE)
target_include_directories(quorvane_version INTERFACE $<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/generated>)
