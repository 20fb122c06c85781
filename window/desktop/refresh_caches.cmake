# Run at install time, after the files are in place; data_dir is the installed share folder.
# Each step is optional: a missing tool or a failing one leaves the install as it is.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

# Only a theme folder that already has a cache needs it refreshed (a stale cache hides new icons);
# making one where there was none would go stale at the next install of anything else.
set(hicolor "${data_dir}/icons/hicolor")
find_program(gtk_update_icon_cache NAMES gtk-update-icon-cache gtk4-update-icon-cache)
if(gtk_update_icon_cache AND EXISTS "${hicolor}/icon-theme.cache")
  execute_process(COMMAND "${gtk_update_icon_cache}" --quiet --force "${hicolor}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(STATUS "Icon cache of ${hicolor} not refreshed (${result}); the icons are installed")
  endif()
endif()

find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
  execute_process(COMMAND "${update_desktop_database}" --quiet "${data_dir}/applications"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(STATUS "MIME cache of ${data_dir}/applications not refreshed (${result})")
  endif()
endif()
