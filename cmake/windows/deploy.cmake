# What kvadrelka.exe loads, installed beside it: Qt's libraries and the two plugins it picks at run time,
# and the MinGW runtime. The Windows package is this install tree, so it holds exactly these.
foreach(qt_module Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${qt_module}> DESTINATION .)
endforeach()
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "The MinGW runtime ${runtime} was not found")
    endif()
    install(FILES ${runtime_path} DESTINATION .)
endforeach()

# Stripped, as the program itself is: the libraries come with their debugging information.
install(CODE "
    file(GLOB_RECURSE libraries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(library IN LISTS libraries)
        execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \${library} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
")

# The installer: Program Files, a Start-menu shortcut, an entry among the installed programs, an
# uninstaller. CMake's own NSIS script, built as a 64-bit Unicode installer: a 64-bit program needs a
# 64-bit Windows anyway, and the Russian names survive.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_FILE_NAME kvadrelka-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_NAME Kvadrelka)
set(CPACK_PACKAGE_VENDOR "Разработчики Квадрельки")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kvadrelka)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kvadrelka)
set(CPACK_PACKAGE_EXECUTABLES kvadrelka Квадрелька)
set(CPACK_NSIS_DISPLAY_NAME Квадрелька)
set(CPACK_NSIS_PACKAGE_NAME Квадрелька)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME kvadrelka.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/kvadrelka.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/kvadrelka.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# The script is UTF-8 (it opens with a byte-order mark, which stays first).
string(ASCII 239 187 191 utf8_bom)
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
string(REPLACE "${utf8_bom}" "" nsis_template "${nsis_template}")
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${utf8_bom}Target amd64-unicode\n${nsis_template}")
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
