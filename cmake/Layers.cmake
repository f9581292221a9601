# Holds the core's layers: each module library links only the layers below it,
# and its files include only its own headers and theirs. QUARROW_LAYERS lists
# the modules from the bottom up; QUARROW_BELOW_<module> the ones it may use.

# A module may name only modules that come before it, so the layers cannot form a cycle.
set(seen)
foreach(module ${QUARROW_LAYERS})
  foreach(below ${QUARROW_BELOW_${module}})
    if(NOT below IN_LIST seen)
      message(FATAL_ERROR "layer ${module} may not use ${below}: it is not below ${module} in QUARROW_LAYERS")
    endif()
  endforeach()
  list(APPEND seen ${module})
endforeach()

# Our own code is built with these warnings on; third-party headers come in as
# system headers. They stop the build only with QUARROW_WERROR, which the
# project's own test runs turn on: a compiler that warns where ours did not
# still builds the program.
function(quarrow_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wno-unused-parameter)
  if(QUARROW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The include rules go to the build folder for the check, which runs before any
# module is compiled and again whenever a source file changes.
set(rules "set(QUARROW_LAYERS ${QUARROW_LAYERS})\n")
foreach(module ${QUARROW_LAYERS})
  string(APPEND rules "set(QUARROW_BELOW_${module} ${QUARROW_BELOW_${module}})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layer_rules.cmake CONTENT "${rules}")
file(GLOB_RECURSE layered_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layers.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src -DRULES=${CMAKE_BINARY_DIR}/layer_rules.cmake
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.stamp
  DEPENDS ${layered_files} ${CMAKE_BINARY_DIR}/layer_rules.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMENT "Checking that modules include only the layers below them")
add_custom_target(quarrow_layer_check DEPENDS ${CMAKE_BINARY_DIR}/layers.stamp)

function(quarrow_link_layer module)
  set(target quarrow_${module})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    quarrow_strict_warnings(${target})
  endif()
  foreach(below ${QUARROW_BELOW_${module}})
    target_link_libraries(${target} ${scope} quarrow_${below})
  endforeach()
  add_dependencies(${target} quarrow_layer_check)
endfunction()
