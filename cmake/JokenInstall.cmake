# Installation: the programs, joken-open, the desktop files, manual pages and
# demo (data/), the Debian package (JokenPackage.cmake), and the tests of
# joken-open. Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)

add_subdirectory(src/launcher)
set(joken_programs joken joken-batch joken-open)
install(TARGETS ${joken_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# As Debian builds its programs: relocations read-only before main (full
# RELRO), and a stripped program (cmake --install --strip, the package)
# without the compiler's .comment and .note sections.
foreach(program ${joken_programs})
  target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${joken_programs})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

add_subdirectory(data)
include(${CMAKE_CURRENT_LIST_DIR}/JokenPackage.cmake)

if(JOKEN_BUILD_TESTS)
  add_subdirectory(tests/launcher)
endif()
