@echo off
rem Installs Lumvex for the user who runs it:
rem   install.cmd   lumvex.exe, the launcher lx.bat, the start scripts, the starter pair, the
rem                 unlock and resume task's definition and uninstall.cmd in
rem                 %LOCALAPPDATA%\Programs\Lumvex; the run folder %USERPROFILE%\.lumvex made
rem                 from the starter pair when there is none; the quiet check and then the daily
rem                 run at every logon, through a value in HKCU\...\CurrentVersion\Run.
rem Run it from the folder that holds lumvex.exe and the files installed beside it. Running it
rem again changes nothing; uninstall.cmd takes away exactly what it put in place.
setlocal EnableExtensions DisableDelayedExpansion
set "source=%~dp0"
set "programs=%LOCALAPPDATA%\Programs"
set "home=%LOCALAPPDATA%\Programs\Lumvex"
set "run_folder=%USERPROFILE%\.lumvex"
set "run_key=HKCU\Software\Microsoft\Windows\CurrentVersion\Run"

if "%LOCALAPPDATA%"=="" (echo install: LOCALAPPDATA is not set 1>&2 & exit /b 1)
if "%USERPROFILE%"=="" (echo install: USERPROFILE is not set 1>&2 & exit /b 1)
for %%f in (lumvex.exe lumvex.d1 lumvex.d2 lumvex-logon.cmd lumvex-new-day.cmd lumvex-new-day.xml uninstall.cmd) do (
  if not exist "%source%%%f" (echo install: %%f is missing beside install.cmd 1>&2 & exit /b 1)
)

rem The user's programs folder need not exist yet; the uninstall removes it only if this made it.
rem Each step is checked by what it leaves or by the error level it sets: Wine's cmd runs the
rem right side of a double bar even after a success.
if not exist "%programs%\" (
  mkdir "%programs%"
  set "made_programs=1"
)
if not exist "%home%\" mkdir "%home%"
if not exist "%home%\" goto failed
if defined made_programs type nul >"%home%\made-programs-folder"

rem The starter pair stays beside the launcher, for a run folder made by hand later.
for %%f in (lumvex.exe lumvex.d1 lumvex.d2 lumvex-logon.cmd lumvex-new-day.cmd lumvex-new-day.xml uninstall.cmd) do (
  copy /b /y "%source%%%f" "%home%\%%f" >nul
  if errorlevel 1 goto failed
)

rem The launcher names lumvex.exe by its full path: cmd.exe looks in the current folder before
rem PATH, so a lumvex.bat or lumvex.cmd in the run folder can never take its place. One line
rem at a time: Wine's cmd does not redirect a bracketed block.
>"%home%\lx.bat" echo @echo off
>>"%home%\lx.bat" echo rem Lumvex launcher: starts the daily run, and runs each item the run hands off.
>>"%home%\lx.bat" echo rem Start it as "lx.bat" in the folder that holds lumvex.d1 and lumvex.d2.
>>"%home%\lx.bat" echo if exist lxshell.bat del lxshell.bat
>>"%home%\lx.bat" echo "%home%\lumvex.exe" %%1
>>"%home%\lx.bat" echo if exist lxshell.bat lxshell.bat
if not exist "%home%\lx.bat" goto failed

rem The run folder is the user's own: made once, never changed by a later install.
if exist "%run_folder%\" goto run_folder_stays
mkdir "%run_folder%"
if not exist "%run_folder%\" goto failed
for %%f in (lumvex.d1 lumvex.d2 lx.bat) do (
  copy /b /y "%home%\%%f" "%run_folder%\" >nul
  if errorlevel 1 goto failed
)
echo Made the run folder "%run_folder%", with no items yet; add them with:
echo   cd /d "%run_folder%" ^&^& "%home%\lumvex.exe" /S
goto run_folder_done
:run_folder_stays
if not exist "%run_folder%\lumvex.d1" echo install: "%run_folder%" exists but holds no lumvex.d1; it was left as it is. 1>&2
:run_folder_done

rem cmd.exe /c keeps the inner quotes of ""...""; whatever the path holds.
reg add "%run_key%" /v Lumvex /t REG_SZ /d "\"%ComSpec%\" /c \"\"%home%\lumvex-logon.cmd\"\"" /f >nul
if errorlevel 1 goto failed

echo Lumvex is installed in "%home%".
echo The daily run starts in "%run_folder%" at every logon when there is something new.
echo For a run after an unlock or a resume as well, register the task once with:
echo   schtasks /create /tn "Lumvex new day" /xml "%home%\lumvex-new-day.xml"
exit /b 0

:failed
echo install: the step above failed; run install.cmd again once its cause is gone. 1>&2
exit /b 1
