@echo off
rem Registers the Tessavel RealMedia Splitter with DirectShow, from the folder this script is in:
rem on 64-bit Windows x64\RealMediaSplitter.ax with the 64-bit regsvr32 (for 64-bit players) and
rem x86\RealMediaSplitter.ax with the 32-bit one (for 32-bit players); on 32-bit Windows only the
rem x86 module. "install.cmd /u" unregisters them instead, which is what uninstall.cmd does.
rem Each module registers the filter and the first bytes (.RMF, .ra 0xFD) by which DirectShow's
rem File Source recognises RealMedia and RealAudio files; unregistering removes them.
rem Exit status: 0 when every module succeeded, 1 when one failed, 2 when not run as administrator.
rem The modules are registered where they are: keep the folder, and uninstall before moving it.
setlocal EnableExtensions DisableDelayedExpansion
set "here=%~dp0"
set "action=registered"
set "flag="
if /i "%~1"=="/u" set "action=unregistered"
if /i "%~1"=="/u" set "flag=/u"

rem Registration writes to the machine-wide registry, which needs an elevated prompt; net session
rem is refused without one. Programs are named by full path so that none is taken from the
rem current folder.
"%SystemRoot%\System32\net.exe" session >nul 2>&1
if not errorlevel 1 goto elevated
echo Nothing was changed: this needs administrator rights. Right-click the script and choose
echo "Run as administrator", or run it from a command prompt opened that way.
set "status=2"
goto finish

:elevated
set "failed=0"
if exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto windows64
call :regsvr32 "%SystemRoot%\System32\regsvr32.exe" x86
goto report

:windows64
rem A 32-bit prompt sees the 32-bit system folder under the name System32; the 64-bit one is
rem then Sysnative.
set "regsvr64=%SystemRoot%\System32\regsvr32.exe"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "regsvr64=%SystemRoot%\Sysnative\regsvr32.exe"
call :regsvr32 "%regsvr64%" x64
call :regsvr32 "%SystemRoot%\SysWOW64\regsvr32.exe" x86

:report
set "status=0"
if "%failed%"=="0" goto finish
set "status=1"
echo Not every module was %action%: see the lines above and README.txt.

:finish
rem A window opened for this script alone closes when it ends: wait for a key so that the
rem report can be read (input from nul does not wait).
pause
exit /b %status%

rem ---- regsvr32 PROGRAM ARCHITECTURE: one module, reported on one line ----
:regsvr32
set "module=%here%%~2\RealMediaSplitter.ax"
if exist "%module%" goto module_found
echo %~2 module: FAILED, not found: "%module%"
set "failed=1"
exit /b 0
:module_found
"%~1" /s %flag% "%module%"
if errorlevel 1 goto module_failed
echo %~2 module: %action%: "%module%"
exit /b 0
:module_failed
echo %~2 module: FAILED (regsvr32 exit status %errorlevel%): "%module%"
set "failed=1"
exit /b 0
