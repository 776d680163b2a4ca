# The layers' rules on tiny trees: a configuration stops at a link or an #include that reaches a
# layer it may not use, naming the file or target and both layers; what the rules allow passes;
# and the build checks an edited include again without a new configuration.
#   cmake -DREPO=<source tree> -DWORK=<scratch folder> -P layer_rules_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# A tree named `name` whose CMakeLists.txt holds `targets` (CMake lines) and the layers' checks,
# with the files given after it as path=text.
function(write_tree name targets)
  set(tree ${WORK}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\n"
    "project(${name} NONE)\n${targets}\ninclude(${REPO}/cmake/layers.cmake)\n")
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${entry}" ${from} -1 text)
    file(WRITE ${tree}/${path} "${text}\n")
  endforeach()
endfunction()

function(run_in name result output)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}/${name}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

function(configure name result output)
  run_in(${name} code out ${CMAKE_COMMAND} -S . -B build)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

# Whether the step failed and its output names every text of `expected`.
function(expect_refused why code output)
  if(code EQUAL 0)
    string(APPEND failures "\n${why}: passed, expected to stop")
  endif()
  foreach(text ${ARGN})
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      string(APPEND failures "\n${why}: the message does not name \"${text}\"")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(include_up "src/core/places_file.cpp (core) includes flows/commands.h (flows)")
write_tree(include_up "" "src/core/places_file.cpp=#include \"flows/commands.h\"")
configure(include_up code out)
expect_refused("an include up a layer" ${code} "${out}" "${include_up}"
  "core may use shell, context, petfiles")

write_tree(include_gtk ""
  "src/desktop/input_shape.cpp=#include <vector>\n#include \"shell/gtk/gtk_shell.h\"")
configure(include_gtk code out)
expect_refused("the GTK back end from the domain" ${code} "${out}"
  "src/desktop/input_shape.cpp (desktop) includes shell/gtk/gtk_shell.h (gtk)")

write_tree(gtk_up "" "src/shell/gtk/backend/tray.cpp=#include \"context/product.h\"")
configure(gtk_up code out)
expect_refused("the GTK back end above the shell" ${code} "${out}"
  "src/shell/gtk/backend/tray.cpp (gtk) includes context/product.h (context)")

write_tree(test_up "" "tests/unit/core/core_fixture.h=#include \"desktop/tray_menu.h\"")
configure(test_up code out)
expect_refused("a test above its layer" ${code} "${out}"
  "tests/unit/core/core_fixture.h (core) includes desktop/tray_menu.h (desktop)")

write_tree(link_up "add_library(nubbly_core INTERFACE)\nadd_library(nubbly_flows INTERFACE)
target_link_libraries(nubbly_core INTERFACE nubbly_flows)")
configure(link_up code out)
expect_refused("a link up a layer" ${code} "${out}" "nubbly_core (core) links nubbly_flows (flows)")

write_tree(link_gtk "add_library(nubbly_shell_gtk INTERFACE)\nadd_library(unit_desktop INTERFACE)
target_link_libraries(unit_desktop INTERFACE nubbly_shell_gtk)")
configure(link_gtk code out)
expect_refused("a link to the GTK back end" ${code} "${out}"
  "unit_desktop (desktop) links nubbly_shell_gtk (gtk)")

# What the rules allow: each layer downward, the program's entry to every layer and to the GTK
# back end, a test to the layer it tests, and headers that belong to no layer.
write_tree(allowed
  "foreach(t nubbly_shell nubbly_shell_gtk nubbly_core nubbly_flows nubbly-pet shell_probe)
  add_library(\${t} INTERFACE)
endforeach()
target_link_libraries(nubbly_shell_gtk INTERFACE nubbly_shell)
target_link_libraries(nubbly_flows INTERFACE nubbly_core nubbly_shell)
target_link_libraries(nubbly-pet INTERFACE nubbly_flows nubbly_shell_gtk)
target_link_libraries(shell_probe INTERFACE nubbly_shell_gtk)"
  "src/app.cpp=#include \"app.h\"\n#include \"flows/commands.h\"\n#include \"shell/gtk/gtk_shell.h\""
  "src/main.cpp=#include \"app.h\""
  "src/shell/gtk/gtk_shell.h=#include <gtk/gtk.h>\n#include \"shell/shell.h\""
  "src/flows/commands.cpp=#include \"desktop/input_shape.h\"\n#include \"core/pets.h\""
  "src/petfiles/pet_file.h=#include \"context/product.h\"\n#include \"shell/files.h\""
  "tests/unit/flows/commands_test.cpp=#include \"core_fixture.h\"\n#include \"flows/commands.h\""
  "tests/e2e/probe/shell_probe.cpp=#include \"shell/gtk/gtk_shell.h\""
  "tests/unit/tools/sha256_test.cpp=#include \"flows/commands.h\"")
configure(allowed code out)
if(NOT code EQUAL 0)
  string(APPEND failures "\nwhat the rules allow: refused:\n${out}")
else()
  # An edit after the configuration: the build refuses it.
  file(APPEND ${WORK}/allowed/src/core/places_file.cpp "#include \"flows/commands.h\"\n")
  configure(allowed code out)
  expect_refused("a new file, configured again" ${code} "${out}" "${include_up}")
  file(WRITE ${WORK}/allowed/src/core/places_file.cpp "#include \"core/pets.h\"\n")
  configure(allowed code out)
  if(NOT code EQUAL 0)
    string(APPEND failures "\nthe mended file: refused:\n${out}")
  endif()
  file(APPEND ${WORK}/allowed/src/core/places_file.cpp "#include \"flows/commands.h\"\n")
  run_in(allowed code out ${CMAKE_COMMAND} --build build)
  expect_refused("an edit, built" ${code} "${out}" "${include_up}")
endif()

if(failures)
  message(FATAL_ERROR "The layers' rules:${failures}")
endif()
message(STATUS "The layers' rules hold on every tiny tree")
