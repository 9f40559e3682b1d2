s = ""
for i in range(20000):
    s += "x"
print(s)
