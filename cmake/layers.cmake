# Checks the layers' rules (layer_rules.cmake) on the configured targets and the tree: a link or
# an #include that reaches a layer its target or file may not use stops the configuration with
# the offending names and both layers. The build checks the includes again whenever a scanned
# file changes, so an edit is checked without a new configuration.
include(${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake)

# Every link of a layer's target to a layer it may not use, one line each.
function(nubbly_link_faults out)
  foreach(layer ${nubbly_layers})
    foreach(target ${nubbly_targets_${layer}})
      set(layer_of_${target} ${layer})
    endforeach()
  endforeach()
  set(failures "")
  foreach(layer ${nubbly_layers})
    foreach(target ${nubbly_targets_${layer}})
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(direct ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      set(linked "")
      foreach(item ${direct} ${interface})
        # PRIVATE links of a static library show up as $<LINK_ONLY:...> in its interface.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        list(APPEND linked ${item})
      endforeach()
      list(REMOVE_DUPLICATES linked)
      foreach(item ${linked})
        if(NOT DEFINED layer_of_${item})
          continue()
        endif()
        set(used ${layer_of_${item}})
        if(NOT used STREQUAL layer AND NOT used IN_LIST nubbly_uses_${layer})
          string(APPEND failures "\n  ${target} (${layer}) links ${item} (${used})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${failures}" PARENT_SCOPE)
endfunction()

nubbly_link_faults(link_faults)
nubbly_include_faults(${PROJECT_SOURCE_DIR} include_faults)
if(link_faults OR include_faults)
  set(faults "")
  if(link_faults)
    string(APPEND faults "A target links a layer it may not use:${link_faults}\n")
  endif()
  if(include_faults)
    string(APPEND faults "An #include reaches a layer its file may not use:${include_faults}\n")
  endif()
  nubbly_layer_rules(rules)
  message(FATAL_ERROR "${faults}${rules}")
endif()

nubbly_scanned_files(${PROJECT_SOURCE_DIR} nubbly_scanned)
set(nubbly_includes_checked ${PROJECT_BINARY_DIR}/include-layers.checked)
add_custom_command(OUTPUT ${nubbly_includes_checked}
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${nubbly_includes_checked}
  DEPENDS ${nubbly_scanned} ${CMAKE_CURRENT_LIST_DIR}/include_layers.cmake
    ${CMAKE_CURRENT_LIST_DIR}/layer_rules.cmake
  COMMENT "Checking that every #include keeps to its layer"
  VERBATIM)
add_custom_target(nubbly_include_layers ALL DEPENDS ${nubbly_includes_checked})
