# Packs the skin folder res/ into res.zip beside an executable at build time,
# whenever a file in it changes. Nothing happens while res/ does not exist.
function(orbweld_pack_resources target)
  set(res_dir ${PROJECT_SOURCE_DIR}/res)
  if(NOT IS_DIRECTORY ${res_dir})
    return()
  endif()
  file(GLOB_RECURSE res_files CONFIGURE_DEPENDS ${res_dir}/*)
  set(archive $<TARGET_FILE_DIR:${target}>/res.zip)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_res.stamp
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${archive} -P ${PROJECT_SOURCE_DIR}/cmake/pack_resources.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/${target}_res.stamp
    WORKING_DIRECTORY ${res_dir}
    DEPENDS ${res_files} ${PROJECT_SOURCE_DIR}/cmake/pack_resources.cmake
    COMMENT "Packing res/ into res.zip")
  add_custom_target(${target}_resources ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}_res.stamp)
  add_dependencies(${target} ${target}_resources)
endfunction()
