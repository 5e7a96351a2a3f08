# A short run of every fuzz target as part of the tests, so they keep building and stay clean.
# The targets are built with clang in their own tree; without clang the tests are skipped.
set(NV_FUZZ_SMOKE_SECONDS 3 CACHE STRING "Seconds each fuzz target runs in the tests")
find_program(NV_FUZZ_CLANG NAMES clang++ clang++-14)
file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)
if(NV_FUZZ_CLANG)
    include(ExternalProject)
    ExternalProject_Add(fuzz_targets
        SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
        BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${NV_FUZZ_CLANG}
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")
endif()
foreach(source ${fuzz_target_sources})
    get_filename_component(target ${source} NAME_WE)
    if(NV_FUZZ_CLANG)
        add_test(NAME ${target} COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/smoke.sh
                 ${CMAKE_BINARY_DIR}/fuzz/${target} ${NV_FUZZ_SMOKE_SECONDS}
                 ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    else()
        add_test(NAME ${target} COMMAND sh -c "echo 'clang++ not found: fuzz target skipped'; exit 77")
        set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endforeach()
