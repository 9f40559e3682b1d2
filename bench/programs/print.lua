for i = 0, 199999 do
  io.write("line ", i, "\n")
end
