; The Windows installer: installs Velmoran for the current user, without
; elevation, under the user's own programs folder, with a Start menu entry, an
; uninstall entry and an uninstaller. makensis gets the values it needs:
;   -DVERSION=0.2.0 -DPROGRAM_DIR=<folder holding velmoran.exe and its loader>
;   -DICON_FILE=<the product's .ico> -DOUT_FILE=<the installer to write>
; Options: /S silent, /P progress only, /UPDATE replaces the installed copy once
; the running program has ended, /R starts the program when done, and /ARGS ends
; the options: the rest of the command line is the program's arguments.
Target amd64-unicode
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Velmoran"
!define PUBLISHER "tavrel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.tavrel.velmoran"
; The web view runtime registers its version here, per machine or per user.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
ShowInstDetails show
VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"

Var Passive
Var Update
Var Restart
Var ProgramArgs

Page directory SkipWhenPassive
Page instfiles
UninstPage instfiles

; Splits the command line at " /ARGS": what comes before holds the installer's
; options, what comes after is handed to the program as it is.
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  StrCpy $1 "$0"
  StrCpy $ProgramArgs ""
  StrLen $2 $0
  StrCpy $3 0
  ${Do}
    ${If} $3 >= $2
      ${Break}
    ${EndIf}
    StrCpy $4 $0 6 $3
    ${If} $4 == "/ARGS"
    ${OrIf} $4 == "/ARGS "
      IntOp $6 $3 - 1
      ${If} $3 == 0
        StrCpy $7 " "
      ${Else}
        StrCpy $7 $0 1 $6
      ${EndIf}
      ${If} $7 == " "
        StrCpy $1 $0 $3
        IntOp $6 $3 + 6
        StrCpy $ProgramArgs $0 "" $6
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $1 " $1 "
  ${GetOptions} $1 "/P" $8
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ${GetOptions} $1 "/UPDATE" $8
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ${GetOptions} $1 "/R" $8
  ${IfNot} ${Errors}
    StrCpy $Restart 1
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; An update replaces the program only once the copy that started it has ended:
; while it runs, its file cannot be opened for writing.
Function WaitForProgramEnd
  ${IfNot} ${FileExists} "$INSTDIR\velmoran.exe"
    Return
  ${EndIf}
  DetailPrint "Waiting for the running ${PRODUCT} to end"
  StrCpy $0 0
  ${Do}
    ClearErrors
    FileOpen $1 "$INSTDIR\velmoran.exe" a
    ${IfNot} ${Errors}
      FileClose $1
      Return
    ${EndIf}
    IntOp $0 $0 + 1
    ; After two minutes a person is asked; a run that asks nothing gives up.
    ${If} $0 >= 1200
      ${If} ${Silent}
      ${OrIf} $Passive == 1
        SetErrorLevel 5
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running. Close it to continue." IDRETRY retry
      SetErrorLevel 5
      Quit
      retry:
      StrCpy $0 0
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd

Function CheckRuntime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  DetailPrint "The WebView2 runtime is not installed: ${PRODUCT} needs it to show its window. Get it from ${RUNTIME_DOWNLOAD}"
  ${If} ${Silent}
  ${OrIf} $Passive == 1
    Return
  ${EndIf}
  MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} needs the WebView2 runtime to show its window, and it is not installed on this computer.$\r$\n$\r$\nGet it from ${RUNTIME_DOWNLOAD}"
FunctionEnd

Section "Install"
  SetShellVarContext current
  ${If} $Update == 1
    Call WaitForProgramEnd
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}\velmoran.exe"
  File "${PROGRAM_DIR}\WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\velmoran.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmoran.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call CheckRuntime
  ${If} $Restart == 1
    Exec '"$INSTDIR\velmoran.exe" $ProgramArgs'
  ${EndIf}
SectionEnd

; Removes what the installer wrote; the web view's profile folder holds the
; user's data and stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\velmoran.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
