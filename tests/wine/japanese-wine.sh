# Sourced by the Wine tests, with $work naming a directory they may keep things in: sets
# wine_env, the command prefix that runs a Windows program under a Japanese Wine in a new
# prefix of its own, removed on exit.
#
# Wine hands a program its arguments in the ANSI code page after decoding them from the Unix
# locale's character set, and its cmd reads a batch file in that code page too, so Shift_JIS
# arrives unchanged only under a Unix locale whose set is code page 932. Such a locale is built
# here, privately, from glibc's own definitions; the system's locales are not touched.
mkdir -p "$work/locale"
if [ ! -d "$work/locale/ja_JP.CP932" ]; then
  # Wine knows the set by the name CP932, glibc's map for it by the name WINDOWS-31J.
  zcat /usr/share/i18n/charmaps/WINDOWS-31J.gz |
    sed 's/^<code_set_name>.*/<code_set_name> CP932/' >"$work/CP932"
  localedef -f "$work/CP932" -i ja_JP "$work/locale/ja_JP.CP932" --no-warnings=ascii
fi
# A new Wine prefix each time: one made before 32-bit Wine was installed cannot run it.
prefix=$(mktemp -d)
cleanup_wine() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup_wine EXIT
# Set for the programs only: this shell itself need not (and cannot) switch to that locale.
wine_env=(env LOCPATH="$work/locale" LC_ALL=ja_JP.CP932 WINEPREFIX="$prefix" WINEDEBUG=-all)
# One server for the whole test, started first: left to itself it exits seconds after the last
# program, and a program that starts as it goes can fail to start at all.
"${wine_env[@]}" wineserver -p
"${wine_env[@]}" wine wineboot -i >/dev/null 2>&1 || true
