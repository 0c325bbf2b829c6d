# Each library of the program is included by the path of its folder
# ("export/row_appender.hpp", "platform/ui/dialog.hpp"). Handing out the whole
# source tree as the include directory would let any layer reach any header;
# instead each library gets a directory of its own in the build tree that holds
# one link, to its own folder, and hands out only that. A layer can then
# include exactly the headers of the libraries it links.
function(kelvara_expose_headers target folder)
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${root}>")
  else()
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}>")
  endif()
endfunction()

# Hands out one header of another folder besides the target's own: the
# types a lower layer writes for the layer above it to read (the binder
# writes the logical plan the planner's folder defines), without the rest
# of that folder.
function(kelvara_expose_header_file target path)
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
endfunction()
