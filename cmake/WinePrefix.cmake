# Makes (ACTION=create) or removes (ACTION=remove) the throwaway Wine prefix PREFIX in which the
# Windows tests run, so that they never see the user's own ~/.wine.
#   cmake -DPREFIX=DIR -DACTION=create|remove [-DUNMANAGED=ON] [-DWINE_FONTS=ON] -P WinePrefix.cmake
# UNMANAGED leaves the windows to Wine rather than to a window manager: Wine then need not wait
# for one, which there is not, each time a window closes.
# WINE_FONTS gives the prefix Wine's own fonts (Debian's fonts-wine), as players' Wine has them:
# Wine built upstream loads them from its data folder, but Debian's Wine 8 looks for them at
# "<data folder>\../fonts", a name it cannot open, and so finds them only in the prefix's Fonts.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

# A server left running from an earlier run would hold the old registry and write it back.
execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND wineserver -w OUTPUT_QUIET ERROR_QUIET)
file(REMOVE_RECURSE ${PREFIX})
if(ACTION STREQUAL "remove")
    return()
endif()

get_filename_component(parent ${PREFIX} DIRECTORY)
file(MAKE_DIRECTORY ${parent})
execute_process(COMMAND wineboot --init RESULT_VARIABLE boot OUTPUT_FILE ${PREFIX}.log
                ERROR_FILE ${PREFIX}.log)
execute_process(COMMAND wineserver -w)
if(NOT boot EQUAL 0 OR NOT EXISTS ${PREFIX}/user.reg)
    message(FATAL_ERROR "wineboot --init failed in ${PREFIX}, see ${PREFIX}.log")
endif()

if(WINE_FONTS)
    file(GLOB wine_fonts /usr/share/wine/fonts/*)
    if(NOT wine_fonts)
        message(FATAL_ERROR "no Wine fonts in /usr/share/wine/fonts (scripts/install-deps.sh test)")
    endif()
    foreach(font IN LISTS wine_fonts)
        get_filename_component(name ${font} NAME)
        file(CREATE_LINK ${font} ${PREFIX}/drive_c/windows/Fonts/${name} SYMBOLIC)
    endforeach()
endif()

if(UNMANAGED)
    execute_process(COMMAND wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f
        RESULT_VARIABLE added OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND wineserver -w)
    if(NOT added EQUAL 0)
        message(FATAL_ERROR "could not set Managed=N in ${PREFIX}")
    endif()
endif()
