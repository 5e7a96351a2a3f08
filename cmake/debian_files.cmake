# What the Debian package holds beyond what `make install` installs, put into CPack's staged tree
# before it is packed: the manual pages compressed as Debian keeps them, the copyright file in
# Debian's machine-readable form, written from LICENSE and the vendored library's own file, and
# the changelog that every Debian package carries.
set(stage ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(source ${CPACK_NV_SOURCE_DIR})
set(vendored third_party/nlohmann)
set(doc ${stage}/share/doc/${CPACK_PACKAGE_NAME})

# compress(FILE): FILE becomes FILE.gz. -n: no name or time stamp inside, so that the same file
# always gives the same bytes.
function(compress file)
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot compress ${file}")
    endif()
endfunction()

file(GLOB pages ${stage}/share/man/man*/*.[1-9])
foreach(page ${pages})
    compress(${page})
endforeach()

# The holder and the terms of LICENSE; the terms as a paragraph's continuation lines, an empty
# line written as " .".
file(READ ${source}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission .*)$")
    message(FATAL_ERROR "${source}/LICENSE: no copyright line followed by the MIT terms")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms " ${terms}")

# The vendored library's paragraphs for its headers, the only part of it that is built in, with
# their paths as they are here.
file(READ ${source}/${vendored}/LICENSE vendored_copyright)
string(REGEX MATCHALL "Files: [^\n]+\nCopyright: [^\n]+(\n [^\n]+)*\nLicense: [^\n]+" paragraphs
       "${vendored_copyright}")
set(vendored_paragraphs "")
foreach(paragraph ${paragraphs})
    if(paragraph MATCHES "^Files: (\\*|include/[^\n]*)\n")
        if(NOT paragraph MATCHES "\nLicense: Expat$")
            message(FATAL_ERROR "${vendored}/LICENSE: a header under another licence than Expat")
        endif()
        string(REGEX REPLACE "^Files: " "Files: ${vendored}/" paragraph "${paragraph}")
        string(APPEND vendored_paragraphs "${paragraph}\n\n")
    endif()
endforeach()

file(WRITE ${doc}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat

${vendored_paragraphs}License: Expat
${terms}
")

# One entry, for the version packed; dated SOURCE_DATE_EPOCH when it is set, else now.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION} of nvconv, nvbatch and penwick.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
compress(${doc}/changelog)
