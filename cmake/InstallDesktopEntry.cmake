# Runs at install time: writes the launcher entry for the prefix being installed to and puts
# it under share/applications. The caller sets STOWLARK_APPLICATION_ID, STOWLARK_WINDOW_CLASS,
# STOWLARK_DESKTOP_TEMPLATE and STOWLARK_DESKTOP_WORK (a folder to write the entry in first).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(STOWLARK_PROGRAM "${prefix}/bin/stowlark")
# The Exec key is quoted; these characters would need escapes the desktop would read back
# differently, or end the key.
foreach(character "\"" "`" "$" "\\" "%" "\n")
    string(FIND "${STOWLARK_PROGRAM}" "${character}" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "A launcher entry cannot name the program at ${STOWLARK_PROGRAM}.")
    endif()
endforeach()
set(entry "${STOWLARK_DESKTOP_WORK}/${STOWLARK_APPLICATION_ID}.desktop")
configure_file("${STOWLARK_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${prefix}/share/applications")
