@echo off
rem Condenses sales.tsv (Shift_JIS, ordered by shop and item) by shop and item, summing the
rem quantity as an integer and the amount as a real number, and shows input and result.
rem
rem   demo.cmd [PROGRAM]   default: bin\ruvenkal.exe of the unpacked archive
rem
rem This file is Shift_JIS, as the table is, and the titles below are typed in it: code page
rem 932 makes cmd.exe read them, and the console show the table, as Japanese on any Windows.
rem The code page in use before is set back at the end.
setlocal
set "program=%~1"
if not defined program set "program=%~dp0..\bin\ruvenkal.exe"
for /f "tokens=2 delims=:." %%c in ('chcp') do set "codepage=%%c"
chcp 932 >nul
set "out=%TEMP%\ruvenkal-demo-%RANDOM%%RANDOM%.tsv"

echo == input: examples\sales.tsv ==
type "%~dp0sales.tsv"
echo.
echo == ruvenkal sales.tsv out.tsv k“X•Ü k¤•i l”—Ê d‹àŠz ==
"%program%" "%~dp0sales.tsv" "%out%" k“X•Ü k¤•i l”—Ê d‹àŠz
set "status=%errorlevel%"
echo exit code: %status%
echo.
if "%status%"=="0" type "%out%"
if exist "%out%" del "%out%"

if defined codepage chcp %codepage% >nul
rem Started from Explorer, the window would close before the result could be read: wait for a
rem key then, and only then. Explorer starts it as cmd /c ""FULL PATH" ", with "cmd" or
rem cmd.exe's own path in front and this file's full path; a prompt or a script (cmd /c
rem demo.cmd, call) never does, and must not wait. The command line's quotes are compared as
rem "?", which no path holds, so that none of its characters is left outside quotes here.
set "line=%cmdcmdline:"=?%"
set "explorer=/c ??%~f0? ?"
set "wait="
if /i "%line%"=="cmd %explorer%" set "wait=1"
if /i "%line%"=="%ComSpec% %explorer%" set "wait=1"
if defined wait pause
exit /b %status%
