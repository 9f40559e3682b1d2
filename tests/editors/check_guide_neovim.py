#!/usr/bin/env python3
"""Runs the Neovim settings that the guide's "Editors" section shows (its
```lua nvim=VERSION blocks) in a headless Neovim, each one that the installed
Neovim is new enough for: with the guide's Vim files on the runtime path and
ZVR-CLI on the PATH, a script with an error gets the server's diagnostic, and
saving it still writes the file. Skipped (status 77) when nvim is not
installed or too old for every block.

Usage: check_guide_neovim.py REPO_ROOT PATH/TO/ZVR-CLI
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```lua nvim=(\d+)\.(\d+)$")

# Run after the settings (and so after Neovim has turned on file type
# detection, which follows the init file): opens the script, waits (bounded) for its
# diagnostics, saves it and reports in JSON.
DRIVER = r"""
local out = assert(io.open(os.getenv('ZVR_OUT'), 'w'))
local ok, failure = pcall(function()
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('ZVR_FILE')))
  local buf = vim.api.nvim_get_current_buf()
  vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  local diags = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(diags, { lnum = d.lnum, message = d.message })
  end
  vim.api.nvim_buf_set_lines(buf, -1, -1, false, { 'output x;' })
  vim.cmd('write')
  out:write(vim.fn.json_encode({ filetype = vim.bo[buf].filetype, diagnostics = diags }))
end)
if not ok then out:write(vim.fn.json_encode({ failure = tostring(failure) })) end
out:close()
vim.cmd('qa!')
"""


def lua_blocks(guide):
    """(version, text) of each ```lua nvim=X.Y block."""
    with open(guide, encoding="utf-8") as f:
        lines = f.read().split("\n")
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        i += 1
        if not m:
            continue
        body = []
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        blocks.append(((int(m.group(1)), int(m.group(2))), "\n".join(body) + "\n"))
    return blocks


def nvim_version(nvim):
    first = subprocess.run([nvim, "--version"], capture_output=True, text=True, timeout=30).stdout.split("\n")[0]
    m = re.search(r"v(\d+)\.(\d+)", first)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def main():
    root = os.path.abspath(sys.argv[1])
    program = os.path.abspath(sys.argv[2])
    blocks = lua_blocks(os.path.join(root, "docs", "language.md"))
    if len(blocks) < 2:
        print("FAIL: the guide shows fewer than two Neovim settings (```lua nvim=X.Y blocks)")
        return 1
    nvim = shutil.which("nvim")
    if not nvim:
        print("nvim is not installed; skipped")
        return 77
    have = nvim_version(nvim)
    ran = failed = 0
    for version, text in blocks:
        name = "Neovim %d.%d settings" % version
        if version > have:
            print("skipped %s: nvim is %d.%d" % ((name,) + have))
            continue
        ran += 1
        with tempfile.TemporaryDirectory() as tmp:
            bindir = os.path.join(tmp, "bin")
            os.mkdir(bindir)
            os.symlink(program, os.path.join(bindir, "ZVR-CLI"))
            script = os.path.join(tmp, "bad.zvr")
            with open(script, "w") as f:
                f.write("let x: int = 5;\noutput x;\noutput missing;\n")
            init = os.path.join(tmp, "init.lua")
            with open(init, "w") as f:
                f.write("vim.opt.runtimepath:append(%s)\n" % json.dumps(os.path.join(root, "editors", "vim")))
                f.write(text)
            driver = os.path.join(tmp, "driver.lua")
            with open(driver, "w") as f:
                f.write(DRIVER)
            result = os.path.join(tmp, "result.json")
            env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""), ZVR_FILE=script,
                       ZVR_OUT=result, XDG_CONFIG_HOME=tmp, XDG_DATA_HOME=tmp, XDG_STATE_HOME=tmp,
                       XDG_CACHE_HOME=tmp)
            try:
                subprocess.run([nvim, "--headless", "-n", "-i", "NONE", "-u", init, "-c", "luafile " + driver], env=env, cwd=tmp,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               timeout=60, check=False)
            except subprocess.TimeoutExpired:
                print("FAIL %s: nvim did not finish within 60 s" % name)
                failed += 1
                continue
            got = json.load(open(result)) if os.path.exists(result) else {"failure": "no result"}
            want = {"filetype": "zivran",
                    "diagnostics": [{"lnum": 2, "message": "VariableNotFound: This variable was not found"}]}
            with open(script) as f:
                saved = f.read().endswith("output x;\n")
            if got != want or not saved:
                print("FAIL %s\n got:      %s (file saved: %s)\n expected: %s" % (name, got, saved, want))
                failed += 1
            else:
                print("ok   " + name)
    if ran == 0:
        print("nvim %d.%d is older than every block; skipped" % have)
        return 77
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
