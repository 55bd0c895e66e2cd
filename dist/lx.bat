@echo off
rem Lumvex launcher: starts the daily run, and runs each item the run hands off.
rem Start it as "lxcmd lx.bat" in the folder that holds lumvex.d1 and lumvex.d2.
if exist lxshell.bat del lxshell.bat
lumvex %1
if exist lxshell.bat lxshell.bat
