# Compiler flags of a sanitizer build, applied to everything the build compiles
# (JUCE's modules too: ThreadSanitizer reports false races on code it cannot see).
# Included by the top-level CMakeLists.txt before any target exists.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "Sanitizer builds need clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
endif()

# -O1 keeps the instrumented programs fast enough while compiling quicker than -O3;
# line tables give symbolised reports at little cost. NDEBUG as in Release, so that
# the sanitizers judge the code that ships.
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)

if(SLIVVER_SANITIZER STREQUAL "address")
    # Undefined behaviour stays recoverable so that suppressions work; the run
    # options (halt_on_error) still stop at the first report.
    set(SLIVVER_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fsanitize=fuzzer-no-link)
elseif(SLIVVER_SANITIZER STREQUAL "thread")
    set(SLIVVER_SANITIZER_FLAGS -fsanitize=thread)
else()
    message(FATAL_ERROR "SLIVVER_SANITIZER must be 'address' or 'thread', not '${SLIVVER_SANITIZER}'")
endif()

add_compile_options(${SLIVVER_SANITIZER_FLAGS} -fno-omit-frame-pointer)
add_link_options(${SLIVVER_SANITIZER_FLAGS})

if(SLIVVER_SANITIZER STREQUAL "address")
    # This build leaves the editor out and its tests never run JUCE's GUI code, which is
    # linked only because the plug-in classes refer to it. Uninstrumented, it builds
    # much faster, and the checks lose nothing.
    set_source_files_properties(
        ${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
        ${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp
        ${JUCE_MODULES_DIR}/juce_gui_extra/juce_gui_extra.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
endif()
