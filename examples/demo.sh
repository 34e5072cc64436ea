#!/bin/sh
# Condenses examples/sales.tsv (Shift_JIS, ordered by shop and item) by shop and item, summing
# the quantity as an integer and the amount as a real number, and shows input and result.
set -eu
program=${1:-build/ruvenkal}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The column titles, in Shift_JIS: 店舗 (shop), 商品 (item), 数量 (quantity), 金額 (amount).
shop=$(printf '\223\130\225\334')
item=$(printf '\217\244\225\151')
qty=$(printf '\220\224\227\312')
amount=$(printf '\213\340\212\172')

show() {
  if command -v iconv >/dev/null 2>&1; then
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'
  else
    tr -d '\r' <"$1"
  fi
}

echo "== input: examples/sales.tsv =="
show "$here/sales.tsv"
echo
echo "== ruvenkal sales.tsv out.tsv k店舗 k商品 l数量 d金額 =="
status=0
"$program" "$here/sales.tsv" "$work/out.tsv" "k$shop" "k$item" "l$qty" "d$amount" || status=$?
echo "exit code: $status"
echo
[ "$status" -ne 0 ] || show "$work/out.tsv"
exit "$status"
