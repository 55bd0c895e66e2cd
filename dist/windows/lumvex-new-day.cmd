@echo off
rem Lumvex after an unlock or a resume (the task of lumvex-new-day.xml): the daily run only when
rem a new run day has begun, so that a failed item is not offered again at every unlock.
if not exist "%USERPROFILE%\.lumvex\lumvex.d1" exit /b 0
cd /d "%USERPROFILE%\.lumvex"
"%~dp0lumvex.exe" --due
if errorlevel 1 exit /b 0
lx.bat
