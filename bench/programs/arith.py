hits = 0
for i in range(300000):
    x = 3 + i * 2 - i / 4
    if x > 100000:
        hits += 1
print(hits)
