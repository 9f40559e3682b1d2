#!/usr/bin/env python3
"""Builds the VS Code extension with editors/vscode/build.sh into a scratch
folder and checks the .vsix: a zip that holds the package manifest, the
extension's package.json with what VS Code needs from it, the grammar and the
language configuration as they are in the source tree, and the compiled
client bundled into one file. Then runs that packaged client under a fake
`vscode` module against the server (vscode/client_test.js).

Usage: check_vscode_package.py REPO_ROOT PATH/TO/ZVR-CLI
"""
import json
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    root = os.path.abspath(sys.argv[1])
    program = os.path.abspath(sys.argv[2])
    source = os.path.join(root, "editors", "vscode")
    with open(os.path.join(source, "package.json"), encoding="utf-8") as f:
        version = json.load(f)["version"]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        build = subprocess.run(["bash", os.path.join(source, "build.sh"), out], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=300)
        vsix = os.path.join(out, "zivran-%s.vsix" % version)
        if build.returncode != 0:
            print("FAIL: build.sh exited with %d\n%s%s" % (build.returncode, build.stdout, build.stderr))
            return 1
        if build.stdout.strip() != vsix or not os.path.isfile(vsix):
            print("FAIL: build.sh did not report and write %s\n%s" % (vsix, build.stdout))
            return 1
        if os.listdir(out) != [os.path.basename(vsix)]:
            problems.append("the output folder holds more than the package: %s" % os.listdir(out))

        with zipfile.ZipFile(vsix) as z:
            names = set(z.namelist())

            def member(name):
                if name not in names:
                    problems.append("the package lacks %s" % name)
                    return None
                return z.read(name)

            member("extension.vsixmanifest")
            member("[Content_Types].xml")
            raw = member("extension/package.json")
            manifest = json.loads(raw) if raw else {}
            if raw and raw != open(os.path.join(source, "package.json"), "rb").read():
                problems.append("extension/package.json differs from editors/vscode/package.json")
            contributes = manifest.get("contributes", {})
            # Every file the manifest points at, byte for byte as in the source tree.
            shipped = [g.get("path") for g in contributes.get("grammars", [])]
            shipped += [lang.get("configuration") for lang in contributes.get("languages", [])]
            if sorted(shipped) != ["./language-configuration.json", "./zivran.tmLanguage.json"]:
                problems.append("the manifest names grammar and configuration files %s" % shipped)
            for rel in shipped:
                data = member("extension/" + os.path.normpath(rel or "missing"))
                if data is not None and data != open(os.path.join(source, rel), "rb").read():
                    problems.append("%s in the package differs from the source tree" % rel)
            main_js = "extension/" + os.path.normpath(manifest.get("main", "missing"))
            client = member(main_js)
            if client is not None and b"vscode-languageclient" not in client and b"LanguageClient" not in client:
                problems.append("%s does not hold the language client" % main_js)
            # Bundled: neither sources nor node_modules travel with it.
            strays = sorted(n for n in names if "node_modules/" in n or n.endswith(".ts") or "/src/" in n)
            if strays:
                problems.append("the package holds sources or modules: %s" % strays[:5])
            setting = contributes.get("configuration", {}).get("properties", {}).get("zivran.server.path", {})
            if setting.get("default") != "ZVR-CLI":
                problems.append("zivran.server.path does not default to ZVR-CLI: %s" % setting)
            defaults = contributes.get("configurationDefaults", {}).get("[zivran]", {})
            if defaults.get("editor.formatOnSave") is not True:
                problems.append("format on save is not on for Zivran files: %s" % defaults)

            if client is not None:
                z.extractall(os.path.join(tmp, "unpacked"))
        if problems:
            print("FAIL\n  " + "\n  ".join(problems))
            return 1
        run = subprocess.run(["node", os.path.join(HERE, "vscode", "client_test.js"),
                              os.path.join(tmp, "unpacked", main_js), program],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        sys.stdout.write(run.stdout + run.stderr)
        if run.returncode != 0:
            print("FAIL: the packaged client")
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
