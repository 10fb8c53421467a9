# The JUCE modules, each compiled once, in layers that mirror the product's: the audio layer
# (juce_core, juce_audio_basics) under the engine, the message layer (juce_events,
# juce_data_structures) beside it, and the rest (graphics, GUI, plug-in hosting, formats,
# devices, dsp) on top in tessaline_juce. A product library links the lowest layer it needs,
# so a folder that reaches above its layer fails to link.
#
# JUCE's module targets hand their sources on to whoever links them, dependencies included, so
# each layer takes only its own modules' sources and links the layer below for the rest. Every
# layer is compiled with one and the same module configuration (all modules available), so
# headers read alike in every translation unit.
set(tessaline_juce_all_modules
    juce_core juce_audio_basics
    juce_events juce_data_structures
    juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils juce_dsp)

set(tessaline_juce_definitions
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # The standalone program plays through JACK as well as ALSA. JUCE loads the JACK library
    # only when asked for it, so only building needs JACK (its headers).
    JUCE_JACK=1
    JucePlugin_Name="Tessaline Delay")
foreach(module IN LISTS tessaline_juce_all_modules)
    get_target_property(module_definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    list(APPEND tessaline_juce_definitions ${module_definitions})
endforeach()
list(REMOVE_DUPLICATES tessaline_juce_definitions)

# tessaline_add_juce_layer(<name> MODULES <modules...> [DEPENDS <lower layers...>])
function(tessaline_add_juce_layer name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS" ${ARGN})
    add_library(${name} STATIC)

    foreach(module IN LISTS ARG_MODULES)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
        target_sources(${name} PRIVATE ${module_sources})

        # What a module needs besides other modules: system libraries, header-only helpers.
        get_target_property(module_links juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS module_links)
            string(REGEX REPLACE "^juce::" "" bare "${link}")
            if(NOT bare IN_LIST tessaline_juce_all_modules)
                target_link_libraries(${name} PUBLIC ${link})
            endif()
        endforeach()
    endforeach()

    target_include_directories(${name} PUBLIC /usr/share/juce/modules)
    get_target_property(juce_include juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${name} PUBLIC ${juce_include})
    target_compile_definitions(${name} PUBLIC ${tessaline_juce_definitions})
    target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags ${ARG_DEPENDS})

    # GCC 12 reports -Wdangling-pointer throughout JUCE 7.0.5's headers where no pointer dangles.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
        target_compile_options(${name} PUBLIC -Wno-dangling-pointer)
    endif()
    # juce_curl_Network.cpp calls curl options that the installed libcurl marks deprecated.
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${name} PRIVATE -Wno-deprecated-declarations)
    endif()

    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

tessaline_add_juce_layer(tessaline_juce_audio MODULES juce_core juce_audio_basics)
tessaline_add_juce_layer(tessaline_juce_events MODULES juce_events juce_data_structures
    DEPENDS tessaline_juce_audio)
tessaline_add_juce_layer(tessaline_juce
    MODULES juce_graphics juce_gui_basics juce_gui_extra juce_audio_formats juce_audio_processors
            juce_audio_devices juce_audio_utils juce_dsp
    DEPENDS tessaline_juce_events)

# System libraries of JUCE's curl-based URL streams (in juce_core) and its image codecs. Public,
# so they follow the archives on every link line.
target_link_libraries(tessaline_juce_audio PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
target_link_libraries(tessaline_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
