# stowlark_kit_folder(NAME [SUBFOLDER ...]): the object library stowlark_NAME from the
# sources of this folder's subfolders, each of which adds its own with stowlark_kit_sources.
# The caller states what the folder may use with target_link_libraries.
function(stowlark_kit_folder name)
    # A folder whose subsystem is not built yet still gives an (empty) library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    file(WRITE ${empty} "")
    add_library(stowlark_${name} OBJECT ${empty})
    set_target_properties(stowlark_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(stowlark_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(stowlark_${name} PRIVATE
        STOWLARK_VERSION="${PROJECT_VERSION}"
        STOWLARK_APPLICATION_ID="${STOWLARK_APPLICATION_ID}")
    foreach(subfolder ${ARGN})
        add_subdirectory(${subfolder})
    endforeach()
endfunction()

# stowlark_kit_sources(NAME): adds this subfolder's sources to the object library stowlark_NAME.
function(stowlark_kit_sources name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    target_sources(stowlark_${name} PRIVATE ${sources})
endfunction()
