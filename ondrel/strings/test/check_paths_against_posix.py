#!/usr/bin/env python3
"""Runs the path operations that POSIX also defines through the driver and
checks each answer against Python's os.path on a tree made here."""
import os
import subprocess
import sys
import tempfile


def main(driver):
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.realpath(tmp)
        os.makedirs(f"{root}/d/e")
        open(f"{root}/d/f", "w").close()
        os.symlink(f"{root}/d/e", f"{root}/link_abs")
        os.symlink("d/e", f"{root}/link_rel")
        os.symlink("../d", f"{root}/d/up")
        # A target longer than any small fixed buffer.
        os.symlink("d/" + "./" * 750 + "e", f"{root}/link_long")
        os.symlink("loop2", f"{root}/loop1")
        os.symlink("loop1", f"{root}/loop2")
        os.environ.update(HOME=f"{root}/home", USER="pathcheck")
        deep = "/" + "/".join(["n"] * 1000)

        cases = []  # (operation, path, argument, expected)
        for p in ["/usr/lib/", "/usr/lib", "lib", "a/b.c", "/x/.profile", "a"]:
            cases.append(("last", p, "", os.path.basename(p.rstrip("/"))))
        for p in ["/usr", "usr/lib", "usr", "/usr/lib/", "/a/b/c", deep]:
            cases.append(("parent", p, "", os.path.dirname(p.rstrip("/"))))
        for a, b in [("a", "b"), ("a/", "b"), ("a", ""), ("/", "etc"), ("/x/y", "z.txt")]:
            cases.append(("join", a, b, os.path.join(a, b)))
        for p in ["~", "~/x", "~root", "~root/x", "~nosuchuser0815/x", "/a/~b", "x~", ""]:
            cases.append(("expand", p, "", os.path.expanduser(p)))
        for p in ["/a//b/./c/", "./a", "/", "///", "/a/..b/c", "/nonexistent/x/../y", "/../x", "/a/.",
                  deep, deep + "/../z", "/a/b/../../c"]:
            cases.append(("standardize", p, "", os.path.normpath(p)))
        for p in [f"{root}/link_abs/../f", f"{root}/d/up/e/..", f"{root}/link_rel/..", f"{root}/d/e/../f"]:
            cases.append(("standardize", p, "", os.path.realpath(p)))
        for p in [f"{root}/link_abs", f"{root}/link_rel", f"{root}/d/up/up/e", f"{root}/link_long",
                  f"{root}/link_abs/..", f"{root}//d/./f", root]:
            cases.append(("resolve", p, "", os.path.realpath(p)))
        # What POSIX leaves to an error the operations answer in their own way.
        cases.append(("resolve", f"{root}/missing/x", "", ""))
        cases.append(("resolve", f"{root}/loop1", "", "<nil>"))

        lines = "".join(f"{op}\t{p}\t{a}\n" for op, p, a, _ in cases)
        out = subprocess.run([driver], input=lines, capture_output=True, text=True, check=True).stdout
        answers = out.split("\n")[:-1]
        if len(answers) != len(cases):
            print(f"driver answered {len(answers)} lines for {len(cases)} cases")
            return 1
        failures = 0
        for (op, p, a, expected), got in zip(cases, answers):
            if got != expected:
                failures += 1
                print(f"{op}({p[:80]!r}, {a!r}): got {got[:80]!r}, expected {expected[:80]!r}")
        print(f"{len(cases) - failures} of {len(cases)} path cases agree")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
