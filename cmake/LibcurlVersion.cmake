# The oldest libcurl the update check's request is built for. CURLOPT_QUICK_EXIT (7.87) lets a
# cancelled request leave a slow name lookup behind instead of waiting for it; the other calls it
# makes (CURLOPT_PROTOCOLS_STR 7.85, curl_multi_wakeup 7.68) are older.
set(TESSALINE_LIBCURL_MINIMUM 7.87.0)

# tessaline_require_libcurl(<found version>): stops the configuration when it is too old.
function(tessaline_require_libcurl found)
    if(NOT found)
        set(found "none whose version could be read")
    endif()
    if(NOT found VERSION_GREATER_EQUAL TESSALINE_LIBCURL_MINIMUM)
        message(FATAL_ERROR
            "The update check needs libcurl ${TESSALINE_LIBCURL_MINIMUM} or later (for "
            "CURLOPT_QUICK_EXIT), found ${found}. Install a newer libcurl development package "
            "(Debian 12: libcurl4-openssl-dev, 7.88).")
    endif()
endfunction()

# As a script (cmake -D CURL_VERSION_STRING=<version> -P LibcurlVersion.cmake) it checks one
# version; the tests run it so.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tessaline_require_libcurl("${CURL_VERSION_STRING}")
endif()
