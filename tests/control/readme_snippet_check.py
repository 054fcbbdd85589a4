"""The README's code must be the example's own lines (between its [readme]
markers, less four blanks of indentation), so the documented code builds."""
import re
import sys

example = open(sys.argv[1], encoding="utf-8").read()
readme = open(sys.argv[2], encoding="utf-8").read()
region = re.search(r"// \[readme\]\n(.*?)\n\s*// \[/readme\]", example, re.S).group(1)
region = "\n".join(line[4:] if line.startswith("    ") else line for line in region.split("\n"))
block = re.search(r'```cpp\n#include "lienzo/lienzo.h"\n\n(.*?)\n```', readme, re.S).group(1)
if block != region:
    sys.exit("README snippet differs from example.cpp:\n--- README\n%s\n--- example\n%s"
             % (block, region))
