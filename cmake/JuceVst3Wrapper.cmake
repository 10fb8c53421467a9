# JUCE's VST3 wrapper as the bundle compiles it: JUCE 7.0.5's, with the mends of
# juce-7.0.5-vst3-wrapper.patch (blocks longer than the host announced with their parameter points,
# blocks that cannot be processed, an allocation in every process(), a view's size taken past the
# editor's limits and content scales that are no scale). Debian's package stays as it is: the
# wrapper's files are copied into the build tree and patched there. Only the very files the patch
# was made against are patched, so that another JUCE stops the configuration and is looked at
# instead of being patched blindly.
set(TESSALINE_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-wrapper.patch")

# The files the patch mends, under JUCE's modules folder, each with its SHA-256 in JUCE 7.0.5.
set(TESSALINE_VST3_WRAPPER_SOURCES
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
    juce_audio_processors/format_types/juce_VST3Common.h
        bd22209c331dda6a1bc7eab610a440a581bf24058db16fab9312563893bb80ac)

# tessaline_patch_juce_vst3_wrapper(<JUCE modules folder> <output folder>): writes the patched
# files under the output folder as they lie under the modules folder; a file is rewritten only
# when its text changes. Stops the configuration when the sources are not the expected ones or
# the patch does not apply.
function(tessaline_patch_juce_vst3_wrapper modules output)
    find_program(TESSALINE_PATCH_PROGRAM patch)
    if(NOT TESSALINE_PATCH_PROGRAM)
        message(FATAL_ERROR "Building the VST3 bundle needs the patch program (Debian: patch).")
    endif()

    set(work "${output}.new")
    file(REMOVE_RECURSE "${work}")

    set(sources ${TESSALINE_VST3_WRAPPER_SOURCES})
    while(sources)
        list(POP_FRONT sources file expected)
        set(path "${modules}/${file}")
        set(found "no such file")
        if(EXISTS "${path}")
            file(SHA256 "${path}" found)
        endif()
        if(NOT found STREQUAL expected)
            message(FATAL_ERROR
                "${path} is not the JUCE 7.0.5 file that ${TESSALINE_VST3_WRAPPER_PATCH} mends "
                "(SHA-256: ${found}; expected ${expected}). Check whether this JUCE's VST3 wrapper "
                "still overflows on a block longer than setupProcessing announced, still "
                "allocates in every process() and still hands onSize's size to the editor "
                "unconstrained, then remake the patch for it or drop it.")
        endif()

        # Debian's files have CRLF line ends; the patch is written with LF.
        file(READ "${path}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${work}/${file}" "${text}")
    endwhile()

    execute_process(
        COMMAND "${TESSALINE_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                --directory "${work}" --input "${TESSALINE_VST3_WRAPPER_PATCH}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE messages
        ERROR_VARIABLE messages)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${TESSALINE_VST3_WRAPPER_PATCH} does not apply to ${modules}:\n${messages}")
    endif()

    file(GLOB_RECURSE written RELATIVE "${work}" "${work}/*")
    foreach(file IN LISTS written)
        get_filename_component(folder "${output}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${work}/${file}" "${output}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${work}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    # As a script (cmake -D JUCE_MODULES_DIR=<folder> -D OUTPUT=<folder> -P JuceVst3Wrapper.cmake)
    # it patches one modules folder; the tests run it so.
    tessaline_patch_juce_vst3_wrapper("${JUCE_MODULES_DIR}" "${OUTPUT}")
else()
    set(wrapper_folder "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")
    tessaline_patch_juce_vst3_wrapper("${JUCE_MODULES_DIR}" "${wrapper_folder}")

    # juce_add_plugin compiles this target's sources into the VST3 bundle: one file per plug-in
    # format, each empty but for its own format. The VST3 one does nothing but include the
    # wrapper, so the patched wrapper takes its place.
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    get_target_property(wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    if(NOT original IN_LIST wrapper_sources)
        message(FATAL_ERROR "JUCE's VST3 wrapper target does not compile ${original}, the file "
                            "cmake/JuceVst3Wrapper.cmake replaces with the patched wrapper.")
    endif()
    list(TRANSFORM wrapper_sources REPLACE "^${original}$"
        "${wrapper_folder}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${wrapper_sources})

    set(checked "${TESSALINE_VST3_WRAPPER_PATCH}")
    foreach(file IN LISTS TESSALINE_VST3_WRAPPER_SOURCES)
        if(NOT file MATCHES "^[0-9a-f]+$")
            list(APPEND checked "${JUCE_MODULES_DIR}/${file}")
        endif()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${checked})
    unset(checked)
    unset(original)
    unset(wrapper_sources)
    unset(wrapper_folder)
endif()
