# Product code is compiled once, into one static library per folder; tessaline_product
# gathers them for the plug-in targets and benchmarks. Tests link the library of the
# folder they test (which brings its dependencies), so a folder's tests build on their own.
add_library(tessaline_warnings INTERFACE)
target_link_libraries(tessaline_warnings INTERFACE juce::juce_recommended_warning_flags)

add_library(tessaline_product INTERFACE)

# tessaline_add_folder_library(<name> [JUCE <layer>] [SOURCES <files...>] [DEPENDS <libs...>])
# builds the folder's own sources (or the given ones) against a layer of JUCE
# (cmake/JuceModules.cmake; tessaline_juce, the top, unless named) and the product libraries it
# depends on. A subfolder is a library of its own, with its own CMakeLists.txt.
function(tessaline_add_folder_library name)
    cmake_parse_arguments(ARG "" "JUCE" "DEPENDS;SOURCES" ${ARGN})
    if(NOT ARG_JUCE)
        set(ARG_JUCE tessaline_juce)
    endif()
    if(ARG_SOURCES)
        set(sources ${ARG_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    endif()
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")

    if(cpp_sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${ARG_JUCE} ${ARG_DEPENDS} PRIVATE tessaline_warnings)
        set_target_properties(${name} PROPERTIES
            POSITION_INDEPENDENT_CODE TRUE
            VISIBILITY_INLINES_HIDDEN TRUE
            CXX_VISIBILITY_PRESET hidden)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_JUCE} ${ARG_DEPENDS})
    endif()

    target_link_libraries(tessaline_product INTERFACE ${name})
endfunction()
