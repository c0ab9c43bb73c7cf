module goreport

go 1.19
