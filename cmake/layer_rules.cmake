# The layers, lowest first, and what each may use besides itself: a target may link, and a file
# may #include, only its own layer and those. The GTK back end (gtk, src/shell/gtk/) stands aside:
# it uses the shell alone, and only the program's entry (app: app.cpp and main.cpp) uses it, so
# the domain reaches the platform through the shell's interface and nothing else.
set(nubbly_layers shell gtk context petfiles core desktop flows app)
set(nubbly_uses_shell "")
set(nubbly_uses_gtk shell)
set(nubbly_uses_context shell)
set(nubbly_uses_petfiles shell context)
set(nubbly_uses_core shell context petfiles)
set(nubbly_uses_desktop shell context petfiles core)
set(nubbly_uses_flows shell context petfiles core desktop)
set(nubbly_uses_app shell gtk context petfiles core desktop flows)

# Each layer's targets, its folders (and files) in the tree, and how its headers are included. A
# test belongs to the layer it tests. The first folder that a path begins with names its layer.
set(nubbly_targets_shell nubbly_shell nubbly_fake_shell unit_shell)
set(nubbly_targets_gtk nubbly_shell_gtk unit_shell_gtk shell_probe)
set(nubbly_targets_context nubbly_product nubbly_context unit_context)
set(nubbly_targets_petfiles nubbly_json_scanner nubbly_petfiles unit_petfiles)
set(nubbly_targets_core nubbly_places_text nubbly_core unit_core)
set(nubbly_targets_desktop nubbly_desktop nubbly_write_desktop_files unit_desktop)
set(nubbly_targets_flows nubbly_flows unit_flows)
set(nubbly_targets_app nubbly-pet)

set(nubbly_layer_paths
  src/shell/gtk/=gtk tests/unit/shell_gtk/=gtk tests/e2e/probe/=gtk
  src/shell/=shell tests/unit/shell/=shell tests/support/=shell
  src/context/=context tests/unit/context/=context
  src/petfiles/=petfiles tests/unit/petfiles/=petfiles
  src/core/=core tests/unit/core/=core
  src/desktop/=desktop tests/unit/desktop/=desktop
  src/flows/=flows tests/unit/flows/=flows
  src/app.cpp=app src/app.h=app src/main.cpp=app)
set(nubbly_layer_headers shell/gtk/=gtk shell/=shell context/=context petfiles/=petfiles
  core/=core desktop/=desktop flows/=flows app.h=app)

# The layer of `path` by the first entry of `pairs` (prefix=layer) that it begins with; empty
# when none does.
function(nubbly_layer_by_prefix path pairs out)
  foreach(pair ${${pairs}})
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 prefix)
    list(GET parts 1 layer)
    string(FIND "${path}" "${prefix}" at)
    if(at EQUAL 0)
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# One line per layer that says what it may use, for the messages.
function(nubbly_layer_rules out)
  set(text "Layers, lowest first, and what each may use besides itself:")
  foreach(layer ${nubbly_layers})
    string(REPLACE ";" ", " uses "${nubbly_uses_${layer}}")
    if(uses STREQUAL "")
      set(uses "nothing")
    endif()
    string(APPEND text "\n  ${layer}: ${uses}")
  endforeach()
  string(APPEND text "\n(gtk is the GTK back end in src/shell/gtk/; app is app.cpp and main.cpp)")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
