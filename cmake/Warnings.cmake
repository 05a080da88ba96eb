add_compile_options(-Wall -Wextra)
if(ORBWELD_WERROR)
  add_compile_options(-Werror)
endif()

if(ORBWELD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORBWELD_TSAN)
  if(ORBWELD_SANITIZE)
    message(FATAL_ERROR "ORBWELD_TSAN and ORBWELD_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# One static library per top-level source folder, made of every source below it.
function(orbweld_folder_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A folder's own main.cpp is the entry point of its program, not library code.
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/main\\.cpp$")
  # A module/ folder holds a shared object of its own, loaded at run time.
  list(FILTER sources EXCLUDE REGEX "/module/[^/]*$")
  add_library(${name} STATIC ${sources} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
endfunction()
