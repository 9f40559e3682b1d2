local hits = 0
for i = 0, 299999 do
  local x = 3 + i * 2 - i / 4
  if x > 100000 then
    hits = hits + 1
  end
end
print(hits)
