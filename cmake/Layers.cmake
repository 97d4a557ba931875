# The layers of cmake/Layers.table as targets. Each layer's first target gets
# a public include folder in the build tree holding a link per public header
# of the layer, at the header's own path in the tree, and a private one for
# its detail/ headers; it links the layers the table lets it use. A target
# sees only the headers of the layers it links, so an include across a
# forbidden arrow does not compile; a link the table does not allow stops
# the configuration.

set(RRHH_LAYER_TABLE ${CMAKE_SOURCE_DIR}/cmake/Layers.table)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RRHH_LAYER_TABLE})

function(rrhh_split_words out text)
    string(STRIP "${text}" text)
    if(text STREQUAL "-")
        set(text "")
    endif()
    string(REGEX REPLACE "[ \t]+" ";" words "${text}")
    set(${out} "${words}" PARENT_SCOPE)
endfunction()

set(RRHH_LAYERS "")
set(RRHH_OUTSIDE_LIBRARIES "")
file(STRINGS ${RRHH_LAYER_TABLE} rrhh_table_rows REGEX "^(layer|library) ")
foreach(row IN LISTS rrhh_table_rows)
    if(row MATCHES "^layer +([a-z_]+) *\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|([^|]*)$")
        set(name ${CMAKE_MATCH_1})
        string(STRIP "${CMAKE_MATCH_2}" RRHH_LAYER_${name}_FOLDER)
        rrhh_split_words(RRHH_LAYER_${name}_TARGETS "${CMAKE_MATCH_3}")
        rrhh_split_words(RRHH_LAYER_${name}_USES "${CMAKE_MATCH_5}")
        rrhh_split_words(RRHH_LAYER_${name}_LIBRARIES "${CMAKE_MATCH_6}")
        list(APPEND RRHH_LAYERS ${name})
    elseif(row MATCHES "^library +([a-z_]+) *\\|([^|]*)\\|([^|]*)\\|([^|]*)$")
        rrhh_split_words(RRHH_LIBRARY_${CMAKE_MATCH_1}_TARGETS "${CMAKE_MATCH_2}")
        list(APPEND RRHH_OUTSIDE_LIBRARIES ${CMAKE_MATCH_1})
    else()
        message(FATAL_ERROR "cmake/Layers.table: cannot read the row \"${row}\"")
    endif()
endforeach()
foreach(name IN LISTS RRHH_LAYERS)
    foreach(used IN LISTS RRHH_LAYER_${name}_USES)
        if(NOT used IN_LIST RRHH_LAYERS)
            message(FATAL_ERROR "cmake/Layers.table: ${name} uses ${used}, which is no layer")
        endif()
    endforeach()
    foreach(lib IN LISTS RRHH_LAYER_${name}_LIBRARIES)
        if(NOT lib IN_LIST RRHH_OUTSIDE_LIBRARIES)
            message(FATAL_ERROR "cmake/Layers.table: ${name} uses ${lib}, which is no library")
        endif()
    endforeach()
endforeach()

# The include folders live under build/layers/ (a folder no earlier layout
# of the build filled with links to whole source folders).
set(RRHH_LAYER_INCLUDES ${CMAKE_BINARY_DIR}/layers)

# Links <root>/<path> -> <source>/<path> for each path, and removes the
# links of headers that are gone.
function(rrhh_link_headers root)
    set(wanted "")
    foreach(path ${ARGN})
        set(link ${root}/${path})
        list(APPEND wanted ${link})
        if(NOT IS_SYMLINK ${link})
            get_filename_component(parent ${link} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            # Never through a link into the sources.
            file(REAL_PATH ${parent} real)
            file(REAL_PATH ${RRHH_LAYER_INCLUDES} includes)
            string(FIND "${real}/" "${includes}/" at)
            if(NOT at EQUAL 0)
                message(FATAL_ERROR "${parent} leads out of ${RRHH_LAYER_INCLUDES}")
            endif()
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${link} SYMBOLIC)
        endif()
    endforeach()
    file(GLOB_RECURSE present LIST_DIRECTORIES false ${root}/*)
    foreach(link IN LISTS present)
        if(NOT link IN_LIST wanted)
            file(REMOVE ${link})
        endif()
    endforeach()
endfunction()

# The public headers of a layer: its folder's .h files but those of
# detail/ and of the layers nested in it.
function(rrhh_layer_public_headers out name)
    set(folder ${RRHH_LAYER_${name}_FOLDER})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    list(FILTER headers EXCLUDE REGEX "(^|/)detail/")
    foreach(other IN LISTS RRHH_LAYERS)
        set(nested ${RRHH_LAYER_${other}_FOLDER})
        if(NOT other STREQUAL name AND nested MATCHES "^${folder}/")
            list(FILTER headers EXCLUDE REGEX "^${nested}/")
        endif()
    endforeach()
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

# rrhh_layer(<name>): called in the layer's folder once its first target
# exists.
function(rrhh_layer name)
    if(NOT name IN_LIST RRHH_LAYERS)
        message(FATAL_ERROR "rrhh_layer(${name}): no such layer in cmake/Layers.table")
    endif()
    set(folder ${RRHH_LAYER_${name}_FOLDER})
    if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL "${CMAKE_SOURCE_DIR}/${folder}")
        message(FATAL_ERROR "rrhh_layer(${name}): the table puts it in ${folder}")
    endif()
    list(GET RRHH_LAYER_${name}_TARGETS 0 target)

    rrhh_layer_public_headers(headers ${name})
    set(public ${RRHH_LAYER_INCLUDES}/include/${target})
    rrhh_link_headers(${public} ${headers})
    target_include_directories(${target} PUBLIC ${public})
    file(GLOB_RECURSE detail CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/${folder}/detail/*.h)
    if(detail)
        set(private ${RRHH_LAYER_INCLUDES}/detail/${target})
        rrhh_link_headers(${private} ${detail})
        target_include_directories(${target} PRIVATE ${private})
    endif()

    foreach(used IN LISTS RRHH_LAYER_${name}_USES)
        foreach(t IN LISTS RRHH_LAYER_${used}_TARGETS)
            if(TARGET ${t})
                get_target_property(type ${t} TYPE)
                if(NOT type STREQUAL "EXECUTABLE")
                    target_link_libraries(${target} PUBLIC ${t})
                endif()
                break()
            endif()
        endforeach()
    endforeach()
    # (The deferred call's arguments are read when it runs: the name is
    # written into it now.)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL rrhh_layer_check_links ${name})")
endfunction()

# rrhh_layer_detail(<target> <layer>): a test of the layer sees its detail/
# headers too.
function(rrhh_layer_detail target name)
    list(GET RRHH_LAYER_${name}_TARGETS 0 layer_target)
    target_include_directories(${target} PRIVATE ${RRHH_LAYER_INCLUDES}/detail/${layer_target})
endfunction()

# At the end of the configuration: every link of the layer's targets is to
# the layer itself, a layer it may use or an outside library it may use.
function(rrhh_layer_check_links name)
    set(allowed ${RRHH_LAYER_${name}_TARGETS})
    foreach(used IN LISTS RRHH_LAYER_${name}_USES)
        list(APPEND allowed ${RRHH_LAYER_${used}_TARGETS})
    endforeach()
    foreach(lib IN LISTS RRHH_LAYER_${name}_LIBRARIES)
        list(APPEND allowed ${RRHH_LIBRARY_${lib}_TARGETS})
    endforeach()
    foreach(target IN LISTS RRHH_LAYER_${name}_TARGETS)
        if(NOT TARGET ${target})
            continue()
        endif()
        set(links "")
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${target} ${property})
            if(value)
                list(APPEND links ${value})
            endif()
        endforeach()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(NOT link IN_LIST allowed)
                message(FATAL_ERROR "layer ${name}: ${target} links ${link}, which "
                    "cmake/Layers.table does not let ${name} use")
            endif()
        endforeach()
    endforeach()
endfunction()

# rrhh_folder_headers(): the targets of the calling CMakeLists (tests, the
# benchmark) see the headers of their own folder by its path.
function(rrhh_folder_headers)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    string(REPLACE "/" "_" name ${folder})
    set(root ${RRHH_LAYER_INCLUDES}/folder/${name})
    rrhh_link_headers(${root} ${headers})
    include_directories(${root})
endfunction()

# rrhh_offer_headers(<target> <folder>): a library of the tests or of the
# benchmark offers the headers of its folder to what links it.
function(rrhh_offer_headers target folder)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    set(root ${RRHH_LAYER_INCLUDES}/include/${target})
    rrhh_link_headers(${root} ${headers})
    target_include_directories(${target} PUBLIC ${root})
endfunction()
