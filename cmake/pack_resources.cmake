# cmake -DOUTPUT=<zip> -P pack_resources.cmake, run in the folder to pack:
# every file below it goes into the archive under its relative name.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
list(SORT files)
file(REMOVE ${OUTPUT})
file(ARCHIVE_CREATE OUTPUT ${OUTPUT} PATHS ${files} FORMAT zip)
