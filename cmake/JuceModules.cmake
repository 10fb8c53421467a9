# The JUCE modules, compiled once into one static library that the product code, the
# plug-in targets, the tests and the benchmarks all link. Its definitions and include
# paths are re-exported so that every consumer sees the same module configuration.
add_library(tessaline_juce STATIC)

target_link_libraries(tessaline_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_basics
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        # System libraries of JUCE's image codecs and its curl-based URL streams. Public, so
        # they follow this archive on every link line.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
)

target_compile_definitions(tessaline_juce
    PUBLIC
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
        JucePlugin_Name="Tessaline Delay"
    INTERFACE
        $<TARGET_PROPERTY:tessaline_juce,COMPILE_DEFINITIONS>
)

target_include_directories(tessaline_juce
    INTERFACE
        $<TARGET_PROPERTY:tessaline_juce,INCLUDE_DIRECTORIES>
)

# GCC 12 reports -Wdangling-pointer throughout JUCE 7.0.5's headers where no pointer dangles.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(tessaline_juce PUBLIC -Wno-dangling-pointer)
endif()
# juce_curl_Network.cpp calls curl options that the installed libcurl marks deprecated.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tessaline_juce PRIVATE -Wno-deprecated-declarations)
endif()

set_target_properties(tessaline_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
