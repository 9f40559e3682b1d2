local data, more, got = "hello", " world", nil
for i = 0, 1999 do
  local f = assert(io.open("bench.tmp", "w"))
  f:write(data)
  f:close()
  f = assert(io.open("bench.tmp", "a"))
  f:write(more)
  f:close()
  f = assert(io.open("bench.tmp", "r"))
  got = f:read("a")
  f:close()
  os.remove("bench.tmp")
end
print(got)
