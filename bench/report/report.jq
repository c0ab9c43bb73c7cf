# The report of miner-report computed by jq from the node's two saved answers.
# $list: the address file's text; $st, $ac: the ShowMinerStatus and
# ShowAccounts answers (--slurpfile). Lines are split at line feeds and
# trimmed of white space; blank lines are skipped. (The cheap edge test looks
# for blanks, tabs and carriage returns only: jq runs a regular expression
# over a million lines slowly.)
def edge: startswith(" ") or startswith("\t") or startswith("\r")
  or endswith(" ") or endswith("\t") or endswith("\r");
def trim: if edge then sub("^\\s+"; "") | sub("\\s+$"; "") else . end;
def coins: (. // 0) / 100000000 | trunc;
# (Flat objects only: jq 1.6 copies the whole object on a nested update.)
(reduce ($ac[0].result[] | select((.exec // "") == "")) as $r ({}; .[$r.address] = $r)) as $coins
| (reduce ($ac[0].result[] | select((.exec // "") != "")) as $r ({}; .[$r.address] = $r)) as $tickets
| (reduce $st[0].result[] as $r ({}; .[$r.address] = $r)) as $status
| [ $list | split("\n")[] | trim | select(length > 0)
    | . as $a
    | { a: $a,
        m: (($status[$a].mine_count_last_day // 0) * 5),
        t: ($tickets[$a].total | coins),
        b: ($tickets[$a].balance | coins),
        f: ($tickets[$a].frozen | coins),
        c: ($coins[$a].total | coins) } ] as $rows
| "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount",
  ($rows[] | "\(.a),\(.m),\(.t)(\(.b):\(.f)),\(.c)"),
  "total,\([$rows[].m] | add // 0),\([$rows[].t] | add // 0),\([$rows[].c] | add // 0)"
