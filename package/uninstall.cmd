@echo off
rem Unregisters both modules of the Tessavel RealMedia Splitter: install.cmd beside this script
rem does the work, asked to undo it. Run as administrator; the exit status is install.cmd's.
call "%~dp0install.cmd" /u
exit /b %errorlevel%
