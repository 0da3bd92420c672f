# stowlark_kit_folder(NAME): the object library stowlark_NAME from the sources of
# this folder. The caller states what the folder may use with target_link_libraries.
function(stowlark_kit_folder name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        # A folder whose subsystem is not built yet still gives a (empty) library.
        set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
        file(WRITE ${sources} "")
    endif()
    add_library(stowlark_${name} OBJECT ${sources})
    set_target_properties(stowlark_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(stowlark_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_definitions(stowlark_${name} PRIVATE
        STOWLARK_VERSION="${PROJECT_VERSION}"
        STOWLARK_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}"
        STOWLARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()
