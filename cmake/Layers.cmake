# Each layer of the design is a target with a public include folder of its
# own: a folder in the build tree holding a link per folder of the layer, at
# the folder's own path in the tree ("platform/rtl" -> <source>/platform/rtl),
# so that an include names the header's path from the root of the tree. A
# target sees only the folders of the layers it links, so an include across
# a forbidden arrow does not compile.

function(rrhh_link_folders root)
    foreach(folder ${ARGN})
        set(link ${root}/${folder})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT EXISTS ${link})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
        endif()
    endforeach()
endfunction()

# rrhh_layer_headers(<target> <folder>...)
function(rrhh_layer_headers target)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    rrhh_link_folders(${root} ${ARGN})
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# rrhh_folder_headers(): the targets of the calling CMakeLists (tests, the
# benchmark) see the headers of their own folder by its path.
function(rrhh_folder_headers)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" name ${folder})
    set(root ${CMAKE_BINARY_DIR}/include/folder_${name})
    rrhh_link_folders(${root} ${folder})
    include_directories(${root})
endfunction()
