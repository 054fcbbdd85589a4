#!/usr/bin/env python3
"""dynamic_symbols.py LIBRARY [EXTRA_PUBLIC_NAME]...

Lists the dynamic symbols LIBRARY defines (nm -D, demangled) and fails when
one of them is internal: a Lienzo name that the embedding API of
include/lienzo/ does not declare, or a plain (C) name other than the module's
four entry points. Instantiations of standard or Qt templates over public
types are the compiler's and allowed. EXTRA_PUBLIC_NAME adds a public Lienzo
name (the widget library exports lienzo::LienzoWidget).

It also fails when the library holds a test hook at all, exported or not: a
name in a Lienzo `testing` namespace anywhere in its symbol table. The
layers' hooks are libraries of their own that only tests link.
"""
import re
import subprocess
import sys

PUBLIC = [
    "lienzo::Control", "lienzo::CreateOptions", "lienzo::kDefaultProgId",
    "lienzo::rt::Error", "lienzo::rt::Variant", "lienzo::rt::MessageLoop",
    "lienzo::rt::LoopObserver", "lienzo::rt::PropertyBag", "lienzo::rt::Site",
    "lienzo::rt::PopupEntry", "lienzo::rt::DoEvents", "lienzo::rt::InvokeResult",
    "lienzo::rt::Snapshot", "lienzo::rt::Missing", "lienzo::rt::VBool",
    "lienzo::rt::OleControl", "lienzo::rt::TransferProgress", "lienzo::rt::TransferDirection",
]
ENTRY_POINTS = {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject",
                "DllCanUnloadNow"}
LINKER = {"_init", "_fini", "_edata", "_end", "__bss_start"}


# What the compiler says a symbol is for: the name after it is a type's.
ABOUT = ("typeinfo for ", "typeinfo name for ", "vtable for ", "VTT for ",
         "construction vtable for ", "guard variable for ")
# AddressSanitizer's indicator of a global, named after it.
ODR = re.compile(r"^__odr_asan(?:_gen_|\.)(.*)$")


def demangle(names):
    return subprocess.run(["c++filt"], input="\n".join(names), check=True,
                          capture_output=True, text=True).stdout.splitlines()


def internal(name, public):
    odr = ODR.match(name)
    if odr:
        name = demangle([odr.group(1)])[0]
    about = next((a for a in ABOUT if name.startswith(a)), None)
    if about is None and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.]*", name):
        return name not in ENTRY_POINTS and name not in LINKER
    for token in re.findall(r"lienzo::[A-Za-z_][A-Za-z0-9_:]*", name):
        if not any(token == p or token.startswith(p + "::") for p in public):
            return True
    return False


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    library = sys.argv[1]
    public = PUBLIC + sys.argv[2:]
    nm = subprocess.run(["nm", "-D", "--defined-only", "--format=posix", library],
                        check=True, capture_output=True, text=True).stdout
    mangled = [line.split()[0] for line in nm.splitlines() if line.strip()]
    demangled = demangle(mangled)
    bad = sorted({d for d in demangled if internal(d, public)})
    for d in bad:
        print("internal symbol exported: " + d)
    print("%s: %d dynamic symbols, %d internal" % (library, len(mangled), len(bad)))
    hooks = test_hooks(library)
    for h in hooks:
        print("test hook in the library: " + h)
    return 1 if bad or hooks else 0


def test_hooks(library):
    every = subprocess.run(["nm", "--defined-only", "--format=posix", library],
                           check=True, capture_output=True, text=True).stdout
    names = [line.split()[0] for line in every.splitlines() if line.strip()]
    if not names:
        print("%s: no symbol table to search for test hooks" % library)
        return []
    hook = re.compile(r"lienzo::(?:[A-Za-z_][A-Za-z0-9_]*::)*testing::")
    return sorted({d for d in demangle(names) if hook.search(d)})


if __name__ == "__main__":
    sys.exit(main())
