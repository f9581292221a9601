# Builds the page with Vite into build/ui and embeds every built file.
set(QUARROW_UI_OUT ${CMAKE_BINARY_DIR}/ui)
set(QUARROW_UI_STAMP ${CMAKE_BINARY_DIR}/ui.stamp)
if(QUARROW_BUILD_UI)
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/ui/*.ts ${CMAKE_SOURCE_DIR}/ui/*.tsx ${CMAKE_SOURCE_DIR}/ui/*.css
    ${CMAKE_SOURCE_DIR}/ui/*.html ${CMAKE_SOURCE_DIR}/ui/public/*)
  list(FILTER ui_sources EXCLUDE REGEX "/node_modules/")
  add_custom_command(
    OUTPUT ${QUARROW_UI_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env QUARROW_UI_OUT=${QUARROW_UI_OUT} npx --no-install vite build --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${QUARROW_UI_STAMP}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    DEPENDS ${ui_sources} ${CMAKE_SOURCE_DIR}/ui/package.json ${CMAKE_SOURCE_DIR}/ui/vite.config.ts
    COMMENT "Building the page with Vite"
    USES_TERMINAL)
else()
  add_custom_command(OUTPUT ${QUARROW_UI_STAMP}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUARROW_UI_OUT}
    COMMAND ${CMAKE_COMMAND} -E touch ${QUARROW_UI_STAMP})
endif()
add_custom_command(
  OUTPUT ${QUARROW_GENERATED}/page_files.S ${QUARROW_GENERATED}/page_files.cpp
  COMMAND ${CMAKE_COMMAND} -DROOT=${QUARROW_UI_OUT} -DNAME=page -DOUT=${QUARROW_GENERATED} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${QUARROW_UI_STAMP} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  COMMENT "Embedding the page")
# The assembler file must be rebuilt whenever the page is, since .incbin hides its inputs.
set_source_files_properties(${QUARROW_GENERATED}/page_files.S PROPERTIES OBJECT_DEPENDS ${QUARROW_UI_STAMP})
add_library(quarrow_embedded STATIC
  ${QUARROW_GENERATED}/page_files.S ${QUARROW_GENERATED}/page_files.cpp
  ${QUARROW_GENERATED}/migration_files.S ${QUARROW_GENERATED}/migration_files.cpp
  ${QUARROW_GENERATED}/icon_files.S ${QUARROW_GENERATED}/icon_files.cpp)
target_include_directories(quarrow_embedded PUBLIC ${CMAKE_SOURCE_DIR}/src)
