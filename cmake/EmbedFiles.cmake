# Embedded file tables: the migrations and the window icon's PNGs (known at
# configure time) and the built page (known only after Vite has run, see Page.cmake).
set(QUARROW_GENERATED ${CMAKE_BINARY_DIR}/generated)

# Generates <name>_files.S and <name>_files.cpp from the files of `folder` that match `pattern`.
function(quarrow_embed_folder name folder pattern comment)
  file(GLOB inputs CONFIGURE_DEPENDS ${folder}/${pattern})
  add_custom_command(
    OUTPUT ${QUARROW_GENERATED}/${name}_files.S ${QUARROW_GENERATED}/${name}_files.cpp
    COMMAND ${CMAKE_COMMAND} -DROOT=${folder} -DNAME=${name} -DPATTERN=${pattern} -DOUT=${QUARROW_GENERATED} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT ${comment}
    VERBATIM)
  set_source_files_properties(${QUARROW_GENERATED}/${name}_files.S PROPERTIES OBJECT_DEPENDS "${inputs}")
endfunction()

quarrow_embed_folder(migration ${CMAKE_SOURCE_DIR}/migrations "*" "Embedding migrations")
quarrow_embed_folder(icon ${CMAKE_SOURCE_DIR}/icons "*.png" "Embedding the window icon")
