; The setup program of Lumora KORDAN for Windows. packaging/windows/CMakeLists.txt runs makensis on
; it with VERSION (and its three numbers), OUTFILE, DASHBOARD, CLI, ICON, LICENCES, README and
; COPYRIGHT defined. It installs for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Lumora KORDAN; "/S" installs (and uninstalls) without a window.
;
; A 64-bit setup program for 64-bit programs. Debian's NSIS has no 64-bit plugins, so the script
; uses none: no nsDialogs pages (welcome, finish), no System calls.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
CRCCheck on
; A program file that cannot be replaced stops the installation: half of an upgrade is worse
; than none.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Lumora KORDAN"
!define PUBLISHER "Lumora KORDAN developers"
; What Settings > Apps lists, for this user.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LumoraKORDAN"
!define STARTMENU "$SMPROGRAMS\${PRODUCT}"
; The window class of the dashboard (platform/window_win32.cpp).
!define DASHBOARD_CLASS "lk_gui_miner"
; Where "Set as Windows screensaver" puts its copy and the values it writes (ui/screensaver_installer).
!define DESKTOP_KEY "Control Panel\Desktop"
!define SCREENSAVER_COPY "LumoraKordanMiner.scr"
!define SCREENSAVER_FALLBACK "$LOCALAPPDATA\LumoraKordanMiner"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIFileVersion "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 the Lumora KORDAN developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!define KEPT "Your wallets and contacts in $PROFILE\.kordanchain are not touched."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. ${KEPT}"
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "${PRODUCT} is removed"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "${KEPT}"
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Sets $R0 to 1 when FILE exists and cannot be opened for writing: a running program keeps its
; file so.
!macro FILE_IN_USE FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $R2 "${FILE}" a
    ${If} ${Errors}
      StrCpy $R0 1
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend

; The same functions for the setup program and the uninstaller ("un." before the uninstaller's).
!macro RUNNING_FUNCTIONS UN
; $R0 = 1 while a program of the installation runs, else 0. The screensaver copy is left out: a
; copy in use keeps its version (setup) or stays behind (uninstaller).
Function ${UN}programs_in_use
  StrCpy $R0 0
  !insertmacro FILE_IN_USE "$INSTDIR\lumora-kordan.exe"
  !insertmacro FILE_IN_USE "$INSTDIR\kordan-cli.exe"
FunctionEnd

; A running dashboard is asked to close as its window's close button would (mining stops, the
; wallet is locked) and waited for until its file is free; kordan-cli.exe, or a dashboard that
; does not end, the user closes (Retry) or the setup stops.
Function ${UN}close_running_programs
  Call ${UN}programs_in_use
  ${If} $R0 == 0
    Return
  ${EndIf}
  FindWindow $R3 "${DASHBOARD_CLASS}"
  ${If} $R3 != 0
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${PRODUCT} is running. It will be closed first (mining stops)." /SD IDOK IDOK close
    Abort "${PRODUCT} must be closed first."
  close:
    DetailPrint "Closing the running ${PRODUCT}"
    ; A closed window is gone when SendMessage returns; a hung one is tried again, a few times.
    ${For} $R4 1 10
      FindWindow $R3 "${DASHBOARD_CLASS}"
      ${If} $R3 == 0
        ${ExitFor}
      ${EndIf}
      SendMessage $R3 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${Next}
    ; Stopping the miner waits for a node request in flight (at most 5 s).
    ${For} $R4 1 150
      Call ${UN}programs_in_use
      ${If} $R0 == 0
        Return
      ${EndIf}
      Sleep 200
    ${Next}
  ${EndIf}
retry:
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} or kordan-cli.exe is still running. Close it, then choose Retry." /SD IDCANCEL IDCANCEL stop
  Call ${UN}programs_in_use
  ${If} $R0 == 1
    Goto retry
  ${EndIf}
  Return
stop:
  Abort "${PRODUCT} must be closed first."
FunctionEnd
!macroend
!insertmacro RUNNING_FUNCTIONS ""
!insertmacro RUNNING_FUNCTIONS "un."

; After an installation with windows: offer to start the dashboard.
Function .onInstSuccess
  MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT} ${VERSION} is installed. Start Lumora KORDAN now?" /SD IDNO IDNO done
  Exec '"$INSTDIR\lumora-kordan.exe"'
done:
FunctionEnd

Section "${PRODUCT}" main
  SectionIn RO
  Call close_running_programs
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=lumora-kordan.exe" "${DASHBOARD}"
  File "/oname=kordan-cli.exe" "${CLI}"
  File "/oname=README.txt" "${README}"
  File "/oname=COPYRIGHT.txt" "${COPYRIGHT}"
  SetOutPath "$INSTDIR\licences"
  File "${LICENCES}\*.txt"
  SetOutPath "$INSTDIR"
  ; A screensaver copy made by the previous version runs the new one from now on.
  ${If} ${FileExists} "$INSTDIR\${SCREENSAVER_COPY}"
    ClearErrors
    CopyFiles /SILENT "$INSTDIR\lumora-kordan.exe" "$INSTDIR\${SCREENSAVER_COPY}"
    ${If} ${Errors}
      DetailPrint "The screensaver copy is in use and keeps the previous version"
    ${EndIf}
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${STARTMENU}"
  CreateShortcut "${STARTMENU}\${PRODUCT}.lnk" "$INSTDIR\lumora-kordan.exe" "" "$INSTDIR\lumora-kordan.exe" 0
  CreateShortcut "${STARTMENU}\${PRODUCT} (uninstall).lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumora-kordan.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Call un.close_running_programs

  ; The screensaver setting goes only while it still names this program's copy; a screensaver
  ; chosen since then stays as it is.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$INSTDIR\${SCREENSAVER_COPY}"
  ${OrIf} $0 == "${SCREENSAVER_FALLBACK}\${SCREENSAVER_COPY}"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Windows" /TIMEOUT=2000
    ; The copy in the per-user folder, made when the program's folder could not be written.
    ${If} $0 == "${SCREENSAVER_FALLBACK}\${SCREENSAVER_COPY}"
      Delete "${SCREENSAVER_FALLBACK}\${SCREENSAVER_COPY}"
      RMDir "${SCREENSAVER_FALLBACK}"
    ${EndIf}
  ${EndIf}

  ; Only the files this setup and the dashboard put here: the folder itself goes when it is empty.
  Delete "$INSTDIR\${SCREENSAVER_COPY}"
  Delete "$INSTDIR\${SCREENSAVER_COPY}.new-*"
  Delete "$INSTDIR\lumora-kordan.exe"
  Delete "$INSTDIR\kordan-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\COPYRIGHT.txt"
  Delete "$INSTDIR\licences\*.txt"
  RMDir "$INSTDIR\licences"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${STARTMENU}\${PRODUCT}.lnk"
  Delete "${STARTMENU}\${PRODUCT} (uninstall).lnk"
  RMDir "${STARTMENU}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; %USERPROFILE%\.kordanchain (wallets, contacts) is never touched.
  DetailPrint "${KEPT}"
SectionEnd
