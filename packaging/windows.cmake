# The Windows zip (cpack -G ZIP): both programs, the README and the licence,
# in one folder named after the package.
install(TARGETS morvane-convert RUNTIME DESTINATION .)
if(TARGET morvane)
  install(TARGETS morvane RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "The Morvane developers")
set(CPACK_PACKAGE_FILE_NAME morvane-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The installer beside the zip, where wixl is there: built with the programs,
# stripped as in the zip. The tests also get the same installer as an older
# version, to upgrade from.
find_program(WIXL wixl)
if(WIXL AND TARGET morvane)
  set(MSI_STAGE ${CMAKE_CURRENT_BINARY_DIR}/msi)
  set(MORVANE_MSI ${PROJECT_BINARY_DIR}/morvane-${PROJECT_VERSION}-windows-x64.msi)
  set(MORVANE_OLDER_MSI ${CMAKE_CURRENT_BINARY_DIR}/morvane-0.0.1-windows-x64.msi)
  set(MSI_VERSION ${PROJECT_VERSION})
  configure_file(morvane.wxs.in ${CMAKE_CURRENT_BINARY_DIR}/morvane.wxs @ONLY)
  set(MSI_VERSION 0.0.1)
  configure_file(morvane.wxs.in ${CMAKE_CURRENT_BINARY_DIR}/morvane-older.wxs @ONLY)
  file(MAKE_DIRECTORY ${MSI_STAGE})
  add_custom_command(
    OUTPUT ${MORVANE_MSI} ${MORVANE_OLDER_MSI}
    COMMAND ${CMAKE_STRIP} -o ${MSI_STAGE}/morvane.exe $<TARGET_FILE:morvane>
    COMMAND ${CMAKE_STRIP} -o ${MSI_STAGE}/morvane-convert.exe $<TARGET_FILE:morvane-convert>
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${MSI_STAGE}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/copyright ${MSI_STAGE}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/app/win32/morvane.ico
            ${MSI_STAGE}/morvane.ico
    COMMAND ${WIXL} --arch x64 -o ${MORVANE_MSI} ${CMAKE_CURRENT_BINARY_DIR}/morvane.wxs
    COMMAND ${WIXL} --arch x64 -o ${MORVANE_OLDER_MSI} ${CMAKE_CURRENT_BINARY_DIR}/morvane-older.wxs
    WORKING_DIRECTORY ${MSI_STAGE}
    DEPENDS morvane morvane-convert ${CMAKE_CURRENT_BINARY_DIR}/morvane.wxs
            ${CMAKE_CURRENT_BINARY_DIR}/morvane-older.wxs ${PROJECT_SOURCE_DIR}/README.md
            ${CMAKE_CURRENT_SOURCE_DIR}/copyright
    VERBATIM)
  add_custom_target(morvane_msi ALL DEPENDS ${MORVANE_MSI} ${MORVANE_OLDER_MSI})

  if(MORVANE_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
    add_test(NAME installer_test
             COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/installer_test.sh
                     ${CMAKE_CROSSCOMPILING_EMULATOR} ${MORVANE_MSI} ${MORVANE_OLDER_MSI})
    set_tests_properties(installer_test PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300
                         ENVIRONMENT "${MORVANE_WINE_ENVIRONMENT}")
  endif()
endif()
