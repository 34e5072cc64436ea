# Sourced by the bench scripts, from the top of the repository: builds the program (unless the
# script has named one in $program), makes a work directory that goes away on exit, and names
# the Shift_JIS titles of bench/gen's tables.
if [ -z "${program:-}" ]; then
  make -s build >/dev/null
  program=$PWD/build/ruvenkal
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 店舗 (shop), 商品 (item), 数量 (quantity), 金額 (amount)
shop=$(printf '\223\130\225\334') item=$(printf '\217\244\225\151')
qty=$(printf '\220\224\227\312') amount=$(printf '\213\340\212\172')
