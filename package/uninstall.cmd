@echo off
rem Unregisters both modules of the Tessavel RealMedia Splitter. install.cmd beside this script
rem does the work, asked to undo it: control passes to it for good (no call), so its exit status
rem is this script's. Run as administrator.
"%~dp0install.cmd" /u
