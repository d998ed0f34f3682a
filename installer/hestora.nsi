; The Windows installer of the wizard: the program, mvklog.dll, the firmware
; folder with its catalogue and images, the settings file and the INF of the
; firmware-upgrade driver, for every user of the machine (it asks for
; elevation), with a Start menu entry and an uninstaller. The user's profile
; is the user's: the uninstaller leaves it. Built by the target hestora-setup:
;   makensis -DSTAGE=FOLDER -DOUTFILE=hestora-setup.exe hestora.nsi
; A 64-bit installer for the 64-bit program.
Target amd64-unicode

!define PRODUCT "Hestora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define SHORTCUT "${MENU_FOLDER}\Talvio firmware upgrade.lnk"

Name "${PRODUCT} firmware upgrade wizard"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\${PRODUCT}"
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}/hestora.exe"
  File "${STAGE}/mvklog.dll"
  File "${STAGE}/hestora.exe.ini"
  File "${STAGE}/hestora-dfu.inf"
  SetOutPath "$INSTDIR\FirmwareKX2"
  File /r "${STAGE}/FirmwareKX2/*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\hestora.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} firmware upgrade wizard"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a folder the user chose keeps anything else.
Section "Uninstall"
  Delete "$INSTDIR\hestora.exe"
  Delete "$INSTDIR\mvklog.dll"
  Delete "$INSTDIR\hestora.exe.ini"
  Delete "$INSTDIR\hestora-dfu.inf"
  RMDir /r "$INSTDIR\FirmwareKX2"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  RMDir "${MENU_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
