@echo off
rem Lumvex at logon: the quiet check in the run folder, then the daily run when there is
rem something new (a new run day, or items of this run day still open).
if not exist "%USERPROFILE%\.lumvex\lumvex.d1" exit /b 0
cd /d "%USERPROFILE%\.lumvex"
"%~dp0lumvex.exe" --due
rem 4: the data files are missing, damaged or out of step, as the line above says.
if errorlevel 4 (pause & exit /b 0)
if errorlevel 2 exit /b 0
lx.bat
