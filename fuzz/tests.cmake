# A short run of every fuzz target as part of the tests (NV_FUZZ), so they keep building and stay
# clean. The targets are built with clang in their own tree; without clang and its libFuzzer
# runtime the tests are skipped.
set(NV_FUZZ_SMOKE_SECONDS 3 CACHE STRING "Seconds each fuzz target runs in the tests")
# clang as the user's PATH finds it, and nowhere else: not in CMake's own list of system folders.
find_program(NV_FUZZ_CLANG NAMES clang++ clang++-14 NO_PACKAGE_ROOT_PATH NO_CMAKE_PATH
             NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
file(GLOB fuzz_target_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/targets/*.cpp)

# clang without the libFuzzer runtime (Debian's libclang-rt-dev) cannot link the targets.
set(fuzz_clang "")
set(fuzz_skip_reason "clang++ not found on the PATH")
if(NV_FUZZ_CLANG)
    set(probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
    file(WRITE ${probe_dir}/probe.cpp
         "extern \"C\" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n")
    execute_process(COMMAND ${NV_FUZZ_CLANG} -fsanitize=fuzzer ${probe_dir}/probe.cpp
                            -o ${probe_dir}/probe
                    RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
    if(probe_status EQUAL 0)
        set(fuzz_clang ${NV_FUZZ_CLANG})
    else()
        set(fuzz_skip_reason "clang++ cannot link libFuzzer programs")
    endif()
endif()

if(fuzz_clang)
    include(ExternalProject)
    ExternalProject_Add(fuzz_targets
        SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
        BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${fuzz_clang} -DNV_WERROR=${NV_WERROR}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        # Its output goes to logs under fuzz_targets-prefix/, shown when a step fails.
        LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
endif()
foreach(source ${fuzz_target_sources})
    get_filename_component(target ${source} NAME_WE)
    if(fuzz_clang)
        add_test(NAME ${target} COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/smoke.sh
                 ${CMAKE_BINARY_DIR}/fuzz/${target} ${NV_FUZZ_SMOKE_SECONDS}
                 ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    else()
        add_test(NAME ${target} COMMAND sh -c
                 "echo '${fuzz_skip_reason}: fuzz target skipped (scripts/setup.sh fuzz installs clang)'; exit 77")
        set_tests_properties(${target} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endforeach()
