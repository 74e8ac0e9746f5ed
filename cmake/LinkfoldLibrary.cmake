# linkfold_library(TARGET SOURCES...): the library of one folder of src/, one layer.
#
# Its users include its headers as "FOLDER/Name.h" and see no other folder: the
# include directory they get holds only a link named after this folder, so that a
# header of a layer that the target does not link to cannot be included by mistake.
# Which layers a target may use is its target_link_libraries; docs/architecture.md
# draws them.
function(linkfold_library target)
  add_library(${target} STATIC ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(include_dir "${PROJECT_BINARY_DIR}/include/${target}")
  file(MAKE_DIRECTORY "${include_dir}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${include_dir}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${include_dir}")
  target_link_libraries(${target} PUBLIC linkfold_warnings)
endfunction()
