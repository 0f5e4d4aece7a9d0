# Read by cpack once for each package it makes: the installer is named as Windows users expect
# one to be, the zip as the folder it holds. The installer's NSIS code is set here, where cpack
# takes it as it stands, quotes and backslashes included.
if(CPACK_GENERATOR STREQUAL "NSIS")
    string(APPEND CPACK_PACKAGE_FILE_NAME -setup)
    # A 64-bit installer, so that a 64-bit Wine runs it too; a version resource of its own for
    # Explorer's Details tab; and "Run Furnelle" on the last page. The installer runs elevated,
    # and a program it started would get the elevated account's HKEY_CURRENT_USER, another
    # user's when an administrator typed a password for a standard user: Explorer starts it as
    # the user logged on.
    string(CONFIGURE [[
Target amd64-unicode
VIProductVersion @CPACK_PACKAGE_VERSION@.0
VIFileVersion @CPACK_PACKAGE_VERSION@.0
VIAddVersionKey /LANG=1033 ProductName "Furnelle"
VIAddVersionKey /LANG=1033 ProductVersion "@CPACK_PACKAGE_VERSION@"
VIAddVersionKey /LANG=1033 FileVersion "@CPACK_PACKAGE_VERSION@"
VIAddVersionKey /LANG=1033 FileDescription "Furnelle Setup"
VIAddVersionKey /LANG=1033 CompanyName "@CPACK_PACKAGE_VENDOR@"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 the Furnelle developers, MIT License"
!define MUI_FINISHPAGE_RUN_FUNCTION RunFurnelle
Function RunFurnelle
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\furnelle.exe"'
FunctionEnd
!include FileFunc.nsh]] CPACK_NSIS_DEFINES @ONLY)
    # Settings > Apps shows the size of what is installed, in KiB.
    string(CONFIGURE [[
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX \
    "Software\Microsoft\Windows\CurrentVersion\Uninstall\@CPACK_PACKAGE_INSTALL_DIRECTORY@" \
    "EstimatedSize" $0]]
    CPACK_NSIS_EXTRA_INSTALL_COMMANDS @ONLY)
endif()
