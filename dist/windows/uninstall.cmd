@echo off
rem Takes away what install.cmd put in place: the files it copied and wrote in
rem %LOCALAPPDATA%\Programs\Lumvex, that folder and the user's programs folder when it made them
rem and they are empty, the logon value in HKCU\...\CurrentVersion\Run when it is still the
rem install's, and the unlock and resume task if it was registered. The run folder
rem %USERPROFILE%\.lumvex stays, with its items and history.
setlocal EnableExtensions DisableDelayedExpansion
set "programs=%LOCALAPPDATA%\Programs"
set "home=%LOCALAPPDATA%\Programs\Lumvex"
set "run_key=HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
if "%LOCALAPPDATA%"=="" (echo uninstall: LOCALAPPDATA is not set 1>&2 & exit /b 1)

rem The logon value goes only while it is the one the install wrote.
set "ours="%ComSpec%" /c ""%home%\lumvex-logon.cmd"""
set "value="
for /f "tokens=1,2,*" %%a in ('reg query "%run_key%" /v Lumvex 2^>nul') do (
  if /i "%%a"=="Lumvex" if "%%b"=="REG_SZ" set "value=%%c"
)
setlocal EnableDelayedExpansion
if defined value if "!value!"=="!ours!" reg delete "%run_key%" /v Lumvex /f >nul
endlocal
schtasks /query /tn "Lumvex new day" >nul 2>&1
if not errorlevel 1 schtasks /delete /tn "Lumvex new day" /f >nul

for %%f in (lumvex.exe lx.bat lumvex.d1 lumvex.d2 lumvex-logon.cmd lumvex-new-day.cmd lumvex-new-day.xml) do (
  if exist "%home%\%%f" del /f /q "%home%\%%f"
)
set "made_programs="
if exist "%home%\made-programs-folder" (
  set "made_programs=1"
  del /f /q "%home%\made-programs-folder"
)
echo Lumvex is uninstalled from "%home%".
if exist "%USERPROFILE%\.lumvex\" echo Your run folder "%USERPROFILE%\.lumvex" stays, with its items and history.

rem The installed copy of this script goes last. cmd.exe has read this whole line before it
rem runs it, and the line ends the script, so nothing more is read from a deleted file.
cd /d "%USERPROFILE%"
del /f /q "%home%\uninstall.cmd" & rmdir "%home%" 2>nul & (if defined made_programs rmdir "%programs%" 2>nul) & exit /b 0
