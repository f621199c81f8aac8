# The warnings every target of ours builds with; KVADRELKA_WERROR (on in the build and test scripts, and so
# in CI) makes each of them an error. Qt's and GoogleTest's headers come in as system headers and stay quiet.
set(KVADRELKA_C_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnull-dereference -Wimplicit-fallthrough)
set(KVADRELKA_CXX_WARNINGS ${KVADRELKA_C_WARNINGS} -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
add_compile_options("$<$<COMPILE_LANGUAGE:C>:${KVADRELKA_C_WARNINGS}>"
                    "$<$<COMPILE_LANGUAGE:CXX>:${KVADRELKA_CXX_WARNINGS}>")
option(KVADRELKA_WERROR "Make every compiler warning an error" OFF)
if(KVADRELKA_WERROR)
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Werror>")
endif()
