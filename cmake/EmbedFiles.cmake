# Embedded file tables: the migrations (known at configure time) and the
# built page (known only after Vite has run, see Page.cmake).
set(QUARROW_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(GLOB QUARROW_MIGRATION_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/migrations/*)
add_custom_command(
  OUTPUT ${QUARROW_GENERATED}/migration_files.S ${QUARROW_GENERATED}/migration_files.cpp
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/migrations -DNAME=migration -DOUT=${QUARROW_GENERATED} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${QUARROW_MIGRATION_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding migrations")
set_source_files_properties(${QUARROW_GENERATED}/migration_files.S PROPERTIES OBJECT_DEPENDS "${QUARROW_MIGRATION_FILES}")
