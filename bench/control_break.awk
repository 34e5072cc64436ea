# The same job as `ruvenkal IN OUT k店舗 k商品 l数量 d金額` in awk, for comparison: keys in
# columns 1 and 2, integer total of column 3, real total of column 4.
BEGIN { FS = OFS = "\t" }
{ sub(/\r$/, "") }
NR == 1 { print; next }
$0 == "" { next }
{
  key = $1 FS $2
  if (open && key != group_key) flush()
  if (!open || key != group_key) {
    open = 1; group_key = key; first = $0; qty = 0; amount = 0
  }
  qty += $3; amount += $4
}
END { if (open) flush() }
function flush(   n, cells, i, line) {
  n = split(first, cells, FS)
  cells[3] = qty; cells[4] = sprintf("%f", amount)
  line = ""
  for (i = 1; i <= n; i++) line = line cells[i] "\t"
  print line
}
