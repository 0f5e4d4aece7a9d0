; Furnelle's installer, for makensis 3: "for me" into %LOCALAPPDATA%\Programs\Furnelle without
; administrator rights, or "for everyone" into Program Files, each with its Start-menu folder and
; its entry in Apps and features (under HKCU or HKLM). Built by cpack through NSIS.template.in,
; which defines VERSION, VENDOR, URL, LICENSE_FILE, ICON and OUTFILE and the macros InstallFiles,
; DeleteFiles and DeleteFolders.
;
; Command line: /S silent, /CurrentUser or /AllUsers, /D=FOLDER (last). An install goes to the
; folder of the mode's install already there unless /D= or the Directory page says otherwise, and
; replaces any other copy it can reach, so that Apps and features lists one Furnelle and no
; uninstaller is left in a folder that no longer holds the install in use.
;
; Neither changes anything while Furnelle runs from a folder it would change: each asks the player
; to close it and retry, and a silent run (/S) stops with exit code 2. Windows will not delete or
; replace a running program's files, and an uninstall that went on would leave them without an
; entry in Apps and features to remove them.

Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
; Two builds of one source give the same installer: no file times in it.
SetDateSave off
; A file that cannot be replaced stops the installation, or is retried; never skipped.
AllowSkipFiles off

Name "Furnelle"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show

!define ENTRY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Furnelle"
; Where the installers that CPack made kept the folder, and the Start-menu folder.
!define OLD_VENDOR_KEY "Software\The Furnelle developers"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR Furnelle
; Without /CurrentUser or /AllUsers, the mode of the install already there.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${ENTRY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME UninstallString
!define MULTIUSER_INSTALLMODE_FUNCTION InstallModeChosen
!include MultiUser.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Var CommandLineFolder
Var StartMenuFolder
Var Installed
Var Status
Var Handle

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Furnelle"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Furnelle Setup"
VIAddVersionKey /LANG=1033 CompanyName "${VENDOR}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 the Furnelle developers, MIT License"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
; Shown only to an administrator: anyone else installs for themselves.
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_STARTMENUPAGE_DEFAULTFOLDER "Furnelle"
!define MUI_STARTMENUPAGE_REGISTRY_ROOT SHCTX
!define MUI_STARTMENUPAGE_REGISTRY_KEY "${ENTRY}"
!define MUI_STARTMENUPAGE_REGISTRY_VALUENAME StartMenu
!insertmacro MUI_PAGE_STARTMENU Application $StartMenuFolder
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunFurnelle
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE English

; The folder that ROOT's entry registers, or "": its InstallLocation, or for an install by the
; CPack-made installers, which wrote none, the folder of its UninstallString ("...\Uninstall.exe").
!macro InstalledFolder ROOT OUT
  ReadRegStr ${OUT} ${ROOT} "${ENTRY}" InstallLocation
  ${If} ${OUT} == ""
    ReadRegStr ${OUT} ${ROOT} "${ENTRY}" UninstallString
    ${If} ${OUT} != ""
      StrCpy ${OUT} ${OUT} -1 1
      ${GetParent} ${OUT} ${OUT}
    ${EndIf}
  ${EndIf}
!macroend

; Waits until no Furnelle runs from FOLDER, asking the player to close it; stops the installation
; or the uninstall, changing nothing, on Cancel or in a silent run. Windows, and Wine too, refuse
; to open a running program's file for writing; a window's title would not tell which copy runs.
!macro WaitUntilClosed FOLDER TO
  ${Do}
    ${IfNot} ${FileExists} "${FOLDER}\furnelle.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $Handle "${FOLDER}\furnelle.exe" a
    ${IfNot} ${Errors}
      FileClose $Handle
      ${Break}
    ${EndIf}
    DetailPrint "Furnelle is open, from ${FOLDER}"
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Furnelle is open. Close it, then click Retry to ${TO}." /SD IDCANCEL IDRETRY`
      SetErrorLevel 2
      Abort "Furnelle is open, from ${FOLDER}. Close it, then try again."
    ${EndIf}
  ${Loop}
!macroend

; The same, for the install that ROOT's entry registers.
!macro WaitUntilInstalledClosed ROOT MODE
  !insertmacro InstalledFolder ${ROOT} $Installed
  ${If} $Installed != ""
    !insertmacro WaitUntilClosed $Installed "install this version"
  ${EndIf}
!macroend

Function .onInit
  ; Only /D= sets $INSTDIR before this; MultiUser.nsh writes over it.
  StrCpy $CommandLineFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
FunctionEnd

; Called by MultiUser.nsh whenever the mode is set, in SHCTX: an upgrade goes where the mode's
; install is, with its Start-menu folder, unless /D= named a folder.
Function InstallModeChosen
  !insertmacro InstalledFolder SHCTX $Installed
  ${If} $Installed != ""
    StrCpy $INSTDIR $Installed
  ${EndIf}
  ${If} $CommandLineFolder != ""
    StrCpy $INSTDIR $CommandLineFolder
  ${EndIf}
  ReadRegStr $StartMenuFolder SHCTX "${ENTRY}" StartMenu
FunctionEnd

; Removes the install that ROOT's entry registers, in whatever folder, with its own uninstaller
; (run in place, _?=, so that it returns when done), then the uninstaller itself, and the entry
; if that uninstaller left it. Stops the installation, before anything is copied, when that fails.
!macro RemoveInstalled ROOT MODE
  !insertmacro InstalledFolder ${ROOT} $Installed
  ${If} $Installed != ""
  ${AndIf} ${FileExists} "$Installed\Uninstall.exe"
    DetailPrint "Removing the Furnelle in $Installed"
    ClearErrors
    ExecWait '"$Installed\Uninstall.exe" /S /${MODE} _?=$Installed' $Status
    ${If} ${Errors}
    ${OrIf} $Status != 0
      MessageBox MB_OK|MB_ICONSTOP "Setup could not remove the Furnelle in $Installed. Remove it in Settings > Apps, then run Setup again." /SD IDOK
      Abort
    ${EndIf}
    Delete "$Installed\Uninstall.exe"
    RMDir "$Installed"
  ${EndIf}
  DeleteRegKey ${ROOT} "${ENTRY}"
  DeleteRegKey ${ROOT} "${OLD_VENDOR_KEY}\Furnelle"
  DeleteRegKey /ifempty ${ROOT} "${OLD_VENDOR_KEY}"
!macroend

; ACTION for the installs this one replaces: the mode's own, here or elsewhere, and the other
; mode's where the rights allow (the current user's own; everyone's with administrator rights).
!macro ForEachReplaced ACTION
  ${If} $MultiUser.InstallMode == AllUsers
    !insertmacro ${ACTION} HKLM AllUsers
    !insertmacro ${ACTION} HKCU CurrentUser
  ${Else}
    !insertmacro ${ACTION} HKCU CurrentUser
    ${If} $MultiUser.Privileges == Admin
    ${OrIf} $MultiUser.Privileges == Power
      !insertmacro ${ACTION} HKLM AllUsers
    ${EndIf}
  ${EndIf}
!macroend

Section
  ; All of them first, so that none is removed while another still runs.
  !insertmacro WaitUntilClosed $INSTDIR "install this version"
  !insertmacro ForEachReplaced WaitUntilInstalledClosed
  !insertmacro ForEachReplaced RemoveInstalled

  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The entry as Apps and features reads it.
  WriteRegStr SHCTX "${ENTRY}" DisplayName "Furnelle"
  WriteRegStr SHCTX "${ENTRY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${ENTRY}" Publisher "${VENDOR}"
  WriteRegStr SHCTX "${ENTRY}" DisplayIcon "$INSTDIR\furnelle.exe"
  WriteRegStr SHCTX "${ENTRY}" URLInfoAbout "${URL}"
  WriteRegStr SHCTX "${ENTRY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${ENTRY}" UninstallString '"$INSTDIR\Uninstall.exe"'
  WriteRegStr SHCTX "${ENTRY}" QuietUninstallString '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD SHCTX "${ENTRY}" NoModify 1
  WriteRegDWORD SHCTX "${ENTRY}" NoRepair 1
  ; In KiB, of what is installed.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${ENTRY}" EstimatedSize $0

  !insertmacro MUI_STARTMENU_WRITE_BEGIN Application
    CreateDirectory "$SMPROGRAMS\$StartMenuFolder"
    CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Furnelle.lnk" "$INSTDIR\furnelle.exe"
    CreateShortCut "$SMPROGRAMS\$StartMenuFolder\Uninstall.lnk" "$INSTDIR\Uninstall.exe"
  !insertmacro MUI_STARTMENU_WRITE_END
SectionEnd

; "Run Furnelle" on the last page. The installer may run elevated, and a program it started
; would get the elevated account's HKEY_CURRENT_USER, another user's when an administrator typed
; a password for a standard user: Explorer starts it as the user logged on.
Function RunFurnelle
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\furnelle.exe"'
FunctionEnd

; The uninstaller removes the install in its own folder, in the mode whose entry registers that
; folder.
Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $Installed HKCU "${ENTRY}" InstallLocation
  ${If} $Installed == $INSTDIR
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    ReadRegStr $Installed HKLM "${ENTRY}" InstallLocation
    ${If} $Installed == $INSTDIR
      ${If} $MultiUser.Privileges != Admin
      ${AndIf} $MultiUser.Privileges != Power
        MessageBox MB_OK|MB_ICONSTOP "Furnelle is installed for everyone on this computer: only an administrator can remove it." /SD IDOK
        Quit
      ${EndIf}
      Call un.MultiUser.InstallMode.AllUsers
    ${EndIf}
  ${EndIf}
FunctionEnd

Section Uninstall
  !insertmacro WaitUntilClosed $INSTDIR "remove it"
  ; A copy started since holds its files: the entry and the uninstaller stay until they are gone.
  ${Do}
    ClearErrors
    !insertmacro DeleteFiles
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Some of Furnelle's files in $INSTDIR are in use. Close Furnelle, then click Retry to remove them." /SD IDCANCEL IDRETRY`
      SetErrorLevel 2
      Abort "Some of Furnelle's files in $INSTDIR are in use. Close Furnelle, then uninstall again."
    ${EndIf}
  ${Loop}
  !insertmacro DeleteFolders
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  ; A copy left in a folder that is no longer the install in use leaves that install listed.
  ReadRegStr $Installed SHCTX "${ENTRY}" InstallLocation
  ${If} $Installed == $INSTDIR
    ReadRegStr $StartMenuFolder SHCTX "${ENTRY}" StartMenu
    StrCpy $Status $StartMenuFolder 1
    ${If} $StartMenuFolder != ""
    ${AndIf} $Status != ">"
      Delete "$SMPROGRAMS\$StartMenuFolder\Furnelle.lnk"
      Delete "$SMPROGRAMS\$StartMenuFolder\Uninstall.lnk"
      RMDir "$SMPROGRAMS\$StartMenuFolder"
    ${EndIf}
    DeleteRegKey SHCTX "${ENTRY}"
  ${EndIf}
SectionEnd
