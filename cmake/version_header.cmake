# platform/version.h, written from src/platform/version.h.in: the package's name and version,
# and the copyright holder named in LICENSE, so that --version and the licence always agree.
#   nv_write_version_header(TOP OUTPUT NAME VERSION)
# TOP is the source folder, OUTPUT the folder that gets platform/version.h.
function(nv_write_version_header top output name version)
    file(STRINGS ${top}/LICENSE copyright_line REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
    string(REGEX REPLACE "^Copyright \\(c\\) " "" NV_COPYRIGHT "${copyright_line}")
    if(NOT NV_COPYRIGHT)
        message(FATAL_ERROR "${top}/LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
    endif()
    set(PROJECT_NAME ${name})
    set(PROJECT_VERSION ${version})
    configure_file(${top}/src/platform/version.h.in ${output}/platform/version.h @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${top}/LICENSE)
endfunction()
