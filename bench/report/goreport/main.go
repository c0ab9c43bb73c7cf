// The report benchmark's yardstick: the same two JSON-RPC calls and the same
// report as miner-report, written the way a user of Go's standard library
// would write them (net/http, encoding/json, a map for the join). It is
// built and timed by bench/report/run.sh, never installed.
package main

import (
	"bufio"
	"bytes"
	"encoding/json"
	"flag"
	"fmt"
	"net/http"
	"os"
	"strconv"
	"strings"
)

type request struct {
	Method string        `json:"method"`
	Params []interface{} `json:"params"`
	ID     uint64        `json:"id"`
}

type addresses struct {
	Addresses []string `json:"addresses"`
}

type status struct {
	Address           string `json:"address"`
	LastMineTs        int64  `json:"last_mine_ts"`
	LastMineHeight    int64  `json:"last_mine_height"`
	LastHourMineCount int64  `json:"mine_count_last_hour"`
	LastDayMineCount  int64  `json:"mine_count_last_day"`
}

type account struct {
	Address     string `json:"address"`
	Exec        string `json:"exec"`
	Frozen      int64  `json:"frozen"`
	Balance     int64  `json:"balance"`
	Total       int64  `json:"total"`
	Type        string `json:"type"`
	HeightIndex int64  `json:"height_index"`
	AssetSymbol string `json:"asset_symbol"`
	AssetExec   string `json:"asset_exec"`
}

type response struct {
	ID     *uint64          `json:"id"`
	Result *json.RawMessage `json:"result"`
	Error  interface{}      `json:"error"`
}

func call(url, method string, params interface{}, result interface{}) error {
	body, err := json.Marshal(request{Method: method, Params: []interface{}{params}})
	if err != nil {
		return err
	}
	resp, err := http.Post(url, "application/json", bytes.NewReader(body))
	if err != nil {
		return err
	}
	defer resp.Body.Close()
	var r response
	if err := json.NewDecoder(resp.Body).Decode(&r); err != nil {
		return err
	}
	if r.Error != nil {
		return fmt.Errorf("%v", r.Error)
	}
	if r.Result == nil {
		return fmt.Errorf("ErrEmpty")
	}
	return json.Unmarshal(*r.Result, result)
}

type entry struct {
	mine                  int64
	ticket, balance, froz int64
	coins                 int64
}

const coin = 100000000

func main() {
	data := flag.String("d", "address.txt", "data input, one address per line")
	host := flag.String("h", "http://localhost:20012", "host of jrpc")
	flag.Parse()

	f, err := os.Open(*data)
	if err != nil {
		fmt.Fprintf(os.Stderr, "read data failed %v", err)
		return
	}
	var list []string
	sc := bufio.NewScanner(f)
	sc.Buffer(make([]byte, 1<<16), 1<<16+2)
	for sc.Scan() {
		if line := strings.TrimSpace(sc.Text()); line != "" {
			list = append(list, line)
		}
	}
	f.Close()

	entries := make(map[string]*entry, len(list))
	for _, a := range list {
		if entries[a] == nil {
			entries[a] = &entry{}
		}
	}
	url := *host + "/pelmora"
	var statuses []status
	if err := call(url, "MinerAccount.ShowMinerStatus", addresses{list}, &statuses); err != nil {
		fmt.Printf("call rpc callShowMinerStatus failed: %v\n", err)
		return
	}
	for _, s := range statuses {
		if e := entries[s.Address]; e != nil {
			e.mine = s.LastDayMineCount
		}
	}
	var accounts []account
	if err := call(url, "MinerAccount.ShowAccounts", addresses{list}, &accounts); err != nil {
		fmt.Printf("call rpc callShowAccounts failed: %v\n", err)
		return
	}
	for _, a := range accounts {
		e := entries[a.Address]
		if e == nil {
			continue
		}
		if a.Exec == "" {
			e.coins = a.Total
		} else {
			e.ticket, e.balance, e.froz = a.Total, a.Balance, a.Frozen
		}
	}

	out := bufio.NewWriterSize(os.Stdout, 1<<16)
	defer out.Flush()
	out.WriteString("#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n")
	var sumMine, sumTicket, sumCoins int64
	for _, a := range list {
		e := entries[a]
		mine, ticket, coins := e.mine*5, e.ticket/coin, e.coins/coin
		out.WriteString(a + "," + strconv.FormatInt(mine, 10) + "," + strconv.FormatInt(ticket, 10) + "(" +
			strconv.FormatInt(e.balance/coin, 10) + ":" + strconv.FormatInt(e.froz/coin, 10) + ")," +
			strconv.FormatInt(coins, 10) + "\n")
		sumMine += mine
		sumTicket += ticket
		sumCoins += coins
	}
	fmt.Fprintf(out, "total,%d,%d,%d\n", sumMine, sumTicket, sumCoins)
}
