# How this project makes its libraries and programs: each builds with the
# warnings of cmake/warnings.cmake, and a library gives the targets that link
# it one include root, the folder above its own (src/ for the product), so that
# an include names its folder: "pipe/pipe_server.h". No target is given the
# repository's top folder: the product sees neither testkit/ nor tools/ nor
# tests/.
#
# Below one root, a library's code may include its own folder and the folders
# of the libraries it links, with what those pass on; an include of any other
# folder of that root stops the configuration. So the layers of docs/design.md
# (text/ below request/ and search/, platform/ below them, app/ on top) are
# kept by what each target links.

# hookhelper_library(NAME STATIC|SHARED|INTERFACE [ROOT folder]
#                    [SOURCES ...] [HEADERS ...] [PUBLIC ...] [PRIVATE ...])
# HEADERS: headers without a source file of the same name (those with one are
# found); the include check reads them with the sources.
function(hookhelper_library name kind)
  cmake_parse_arguments(ARG "" "ROOT" "SOURCES;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_ROOT)
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR PARENT_PATH ARG_ROOT)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  if(kind STREQUAL "INTERFACE")
    target_include_directories(${name} INTERFACE ${ARG_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  else()
    target_include_directories(${name} PUBLIC ${ARG_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} hookhelper_warnings)
  endif()

  set(files)
  foreach(file IN LISTS ARG_SOURCES ARG_HEADERS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${file})
    cmake_path(REPLACE_EXTENSION file LAST_ONLY .h OUTPUT_VARIABLE header)
    if(EXISTS ${header})
      list(APPEND files ${header})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  # The library's folder: the first below the root on the way to its files.
  list(GET files 0 first_file)
  cmake_path(RELATIVE_PATH first_file BASE_DIRECTORY ${ARG_ROOT} OUTPUT_VARIABLE folder)
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set_target_properties(${name} PROPERTIES
    HOOKHELPER_ROOT ${ARG_ROOT} HOOKHELPER_FOLDER ${folder} HOOKHELPER_FILES "${files}")
  set_property(GLOBAL APPEND PROPERTY HOOKHELPER_LIBRARIES ${name})
endfunction()

# hookhelper_program(NAME [WIDE_ENTRY] SOURCES ... [LIBRARIES ...])
# WIDE_ENTRY: the entry point is wmain.
function(hookhelper_program name)
  cmake_parse_arguments(ARG "WIDE_ENTRY" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} hookhelper_warnings)
  if(ARG_WIDE_ENTRY)
    hookhelper_wide_entry(${name})
  endif()
endfunction()

# hookhelper_wide_entry(target): the program's entry point is wmain. MSVC finds
# it by itself; mingw-w64 needs -municode.
function(hookhelper_wide_entry target)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# The folders below `root` whose headers `target` may include: its own and
# those of every library it reaches through what it links. A private library
# of a library it links reaches it as $<LINK_ONLY:...>: not for its headers.
function(hookhelper_reachable_folders out target root)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(pending ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(pending ${target} LINK_LIBRARIES)
  endif()
  get_target_property(folders ${target} HOOKHELPER_FOLDER)
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(item_root ${item} HOOKHELPER_ROOT)
    if(item_root STREQUAL root)
      get_target_property(folder ${item} HOOKHELPER_FOLDER)
      list(APPEND folders ${folder})
    endif()
    get_target_property(passed_on ${item} INTERFACE_LINK_LIBRARIES)
    if(passed_on)
      list(APPEND pending ${passed_on})
    endif()
  endwhile()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(hookhelper_check_includes)
  get_property(libraries GLOBAL PROPERTY HOOKHELPER_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(root ${library} HOOKHELPER_ROOT)
    get_target_property(files ${library} HOOKHELPER_FILES)
    hookhelper_reachable_folders(allowed ${library} ${root})
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
      foreach(include IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*" "\\1" folder "${include}")
        if(IS_DIRECTORY ${root}/${folder} AND NOT folder IN_LIST allowed)
          message(SEND_ERROR "${file} includes from ${folder}/, which ${library} does not link: "
            "link the library of ${folder}/ that it needs, or keep the include out of this layer.")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# Once the whole project is read, when every target and link is known.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hookhelper_check_includes)
