# Each layer of the design is a target with a public include folder of its
# own: a folder in the build tree holding one link per header prefix the
# layer owns ("rtl" -> platform/rtl). A target sees only the folders of the
# layers it links, so an include across a forbidden arrow does not compile.

# rrhh_layer_headers(<target> <prefix> <source folder> [<prefix> <folder>...])
function(rrhh_layer_headers target)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    set(args ${ARGN})
    list(LENGTH args n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET args ${i} prefix)
        list(GET args ${j} folder)
        set(link ${root}/${prefix})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT EXISTS ${link})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()
