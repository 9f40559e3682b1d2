import os

data, more, got = "hello", " world", None
for i in range(2000):
    with open("bench.tmp", "w") as f:
        f.write(data)
    os.chmod("bench.tmp", 0o666)
    with open("bench.tmp", "a") as f:
        f.write(more)
    with open("bench.tmp") as f:
        got = f.read()
    os.remove("bench.tmp")
print(got)
