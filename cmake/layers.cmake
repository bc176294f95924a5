# The layers, as docs/layers.txt lists them. Each is an object library of its folder's sources
# that sees, besides the public headers in include/, only its own folder and the folders of the
# layers it names: an include against that order fails to compile. tools/layer_check.py, run
# as a test, reads the same table and stops what a view lets through ("../"). A view is a
# folder of links made at configure time (build/layer_views/NAME), put on the include path;
# the links are named after the layers, so a private header is "LAYER/file.h" wherever its
# folder lies.
set(VELK_LAYER_TABLE ${PROJECT_SOURCE_DIR}/docs/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELK_LAYER_TABLE})
file(STRINGS ${VELK_LAYER_TABLE} table_lines)
set(VELK_LIBRARY_LAYERS)
set(VELK_PROGRAM_LAYERS)
set(table_layer)
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words key)
  if(key STREQUAL "layer")
    list(GET words 0 table_layer)
    list(GET words 1 folder)
    list(GET words 2 kind)
    set_property(GLOBAL PROPERTY VELK_FOLDER_${table_layer} ${PROJECT_SOURCE_DIR}/${folder})
    set(VELK_SEES_${table_layer})
    if(kind STREQUAL "library")
      list(APPEND VELK_LIBRARY_LAYERS ${table_layer})
    else()
      list(APPEND VELK_PROGRAM_LAYERS ${table_layer})
    endif()
  elseif(key STREQUAL "sees")
    list(APPEND VELK_SEES_${table_layer} ${words})
  endif()
endforeach()

# velk_folder(OUT LAYER): the folder of LAYER.
function(velk_folder out layer)
  get_property(folder GLOBAL PROPERTY VELK_FOLDER_${layer})
  if(NOT folder)
    message(FATAL_ERROR "${layer} is no layer of docs/layers.txt")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# velk_view(TARGET NAME LAYER...) gives TARGET the view NAME of the LAYERs.
function(velk_view target name)
  set(view ${PROJECT_BINARY_DIR}/layer_views/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(layer ${ARGN})
    velk_folder(folder ${layer})
    file(CREATE_LINK ${folder} ${view}/${layer} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${view})
endfunction()

# velk_layer(NAME): the object library velk_NAME of the layer's sources. A main.cpp in its
# folder is a program's, built on its own.
function(velk_layer name)
  velk_folder(folder ${name})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  list(REMOVE_ITEM sources ${folder}/main.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(velk_${name} OBJECT ${sources})
  target_include_directories(velk_${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(velk_${name} PRIVATE velk_settings)
  velk_view(velk_${name} ${name} ${name} ${VELK_SEES_${name}})
  set_property(GLOBAL APPEND PROPERTY VELK_LAYERS ${name})
endfunction()
